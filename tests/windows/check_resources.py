#!/usr/bin/python3
"""Reads the resources and header of the built executable back and checks
them row by row: icon group, version record, manifest, languages, and the
header's machine, subsystem and stack reserve.

Usage: check_resources.py corvanel.exe
"""

import struct
import sys
import xml.etree.ElementTree as ElementTree

import pefile

from checks import check, finish

LANGUAGE = 1033
ICON_GROUP_ID = 32512
# Identifier, size, bytes (None: a PNG, whose length depends on the artwork).
ICON_IMAGES = [
    (1, 16, 1128), (2, 24, 2440), (3, 32, 4264), (4, 48, 9640), (5, 64, 16936),
    (6, 72, 21640), (7, 96, 38056), (8, 128, 67624), (9, 256, None),
]
VERSION_STRINGS = {
    "FileVersion": "0.1.0",
    "ProductVersion": "0.1.0",
    "ProductName": "corvanel",
    "FileDescription": "corvanel",
    "CompanyName": "corvanel",
}
MANIFEST_NAMESPACE = "urn:schemas-microsoft-com:asm.v1"
ASSEMBLY_IDENTITY = {
    "type": "win32",
    "name": "Microsoft.Windows.Common-Controls",
    "version": "6.0.0.0",
    "processorArchitecture": "*",
    "publicKeyToken": "6595b64144ccf1df",
    "language": "*",
}

def resources(pe):
    """{type id: {name id: [(language, bytes)]}}"""
    table = {}
    if not hasattr(pe, "DIRECTORY_ENTRY_RESOURCE"):
        return table
    for type_entry in pe.DIRECTORY_ENTRY_RESOURCE.entries:
        for name_entry in type_entry.directory.entries:
            for language_entry in name_entry.directory.entries:
                data = language_entry.data.struct
                raw = pe.get_data(data.OffsetToData, data.Size)
                table.setdefault(type_entry.id, {}).setdefault(name_entry.id, []).append(
                    (language_entry.id, raw))
    return table


def check_header(pe):
    check(pe.FILE_HEADER.Machine == 0x8664, "machine is x64")
    check(pe.OPTIONAL_HEADER.Magic == 0x20B, "PE32+ header")
    check(pe.OPTIONAL_HEADER.Subsystem == 2, "windowed (GUI) subsystem")
    check(pe.OPTIONAL_HEADER.SizeOfStackReserve == 0x100000, "main thread stack reserve of 1 MiB")


def check_languages(table):
    for type_id, names in table.items():
        for name_id, entries in names.items():
            for language, _ in entries:
                check(language == LANGUAGE, f"resource {type_id}/{name_id} has language 1033, not {language}")
    check(set(table) == {3, 14, 16, 24}, f"only icons, the icon group, the version and the manifest: {sorted(table)}")


def check_icons(table):
    groups = table.get(14, {})
    check(list(groups) == [ICON_GROUP_ID], f"one icon group, 32512: {list(groups)}")
    if ICON_GROUP_ID not in groups:
        return
    group = groups[ICON_GROUP_ID][0][1]
    reserved, kind, count = struct.unpack_from("<HHH", group, 0)
    check((reserved, kind, count) == (0, 1, 9), f"group header holds nine icons: {(reserved, kind, count)}")
    images = table.get(3, {})
    check(sorted(images) == list(range(1, 10)), f"icon images 1 to 9: {sorted(images)}")
    for index, (icon_id, size, expected_bytes) in enumerate(ICON_IMAGES):
        if 6 + 14 * (index + 1) > len(group):
            check(False, f"group entry {index + 1} present")
            continue
        width, height, colours, _, planes, bits, length, entry_id = struct.unpack_from(
            "<BBBBHHIH", group, 6 + 14 * index)
        entry_size = 0 if size == 256 else size
        check((width, height) == (entry_size, entry_size), f"entry {index + 1}: {size} px as {entry_size}")
        check((colours, planes, bits) == (0, 1, 32), f"entry {index + 1}: 32 bits, one plane")
        check(entry_id == icon_id, f"entry {index + 1} names icon {icon_id}, not {entry_id}")
        image = images.get(icon_id, [(None, b"")])[0][1]
        check(length == len(image), f"entry {index + 1} gives the image's length")
        if expected_bytes is not None:
            check(len(image) == expected_bytes, f"icon {icon_id}: {expected_bytes} bytes, not {len(image)}")
            header = struct.unpack_from("<IiiHHI", image, 0) if len(image) >= 20 else None
            check(header == (40, size, 2 * size, 1, 32, 0),
                  f"icon {icon_id}: 40-byte bitmap header, {size} by twice {size}, 32 bits, uncompressed: {header}")
            mask_row = (size + 31) // 32 * 4
            check(len(image) == 40 + 4 * size * size + mask_row * size, f"icon {icon_id}: pixels then a 1-bit mask")
        else:
            check(image[:8] == b"\x89PNG\r\n\x1a\n", f"icon {icon_id} is a PNG")
            if len(image) >= 26:
                png_width, png_height, depth, colour_type = struct.unpack_from(">IIBB", image, 16)
                check((png_width, png_height) == (256, 256), f"PNG is 256 by 256: {(png_width, png_height)}")
                check((depth, colour_type) == (8, 6), f"PNG is 8 bits a channel, RGBA: {(depth, colour_type)}")


def check_version(pe, table):
    check(list(table.get(16, {})) == [1], "one version record, identifier 1")
    if not hasattr(pe, "VS_FIXEDFILEINFO"):
        check(False, "a version record")
        return
    fixed = pe.VS_FIXEDFILEINFO[0]
    check((fixed.FileVersionMS, fixed.FileVersionLS) == (0x00000001, 0), "file version 0.1.0.0")
    check((fixed.ProductVersionMS, fixed.ProductVersionLS) == (0x00000001, 0), "product version 0.1.0.0")
    check((fixed.FileFlagsMask, fixed.FileFlags) == (0x3F, 0), "flags mask 0x3F, no flags")
    check(fixed.FileOS == 0x40004, f"VOS_NT_WINDOWS32: {fixed.FileOS:#x}")
    check((fixed.FileType, fixed.FileSubtype) == (1, 0), "an application, subtype 0")
    check((fixed.FileDateMS, fixed.FileDateLS) == (0, 0), "file date 0")
    tables, translations = [], []
    for file_info in pe.FileInfo[0]:
        if file_info.Key == b"StringFileInfo":
            tables += file_info.StringTable
        elif file_info.Key == b"VarFileInfo":
            translations += [var.entry for var in file_info.Var]
    check([t.LangID for t in tables] == [b"000004b0"], f"one string table, 000004b0: {[t.LangID for t in tables]}")
    if tables:
        strings = {key.decode(): value.decode() for key, value in tables[0].entries.items()}
        check(strings == VERSION_STRINGS, f"exactly the five strings: {strings}")
    check(translations == [{b"Translation": "0x0000 0x04b0"}], f"translation 0x0000, 0x04B0: {translations}")


def check_manifest(table):
    manifests = table.get(24, {})
    check(list(manifests) == [1], f"one manifest, identifier 1: {list(manifests)}")
    if 1 not in manifests:
        return
    text = manifests[1][0][1]
    check(len(text) == 334, f"manifest of 334 bytes, not {len(text)}")
    root = ElementTree.fromstring(text.decode("utf-8"))
    tag = lambda name: f"{{{MANIFEST_NAMESPACE}}}{name}"
    check(root.tag == tag("assembly") and root.attrib == {"manifestVersion": "1.0"}, "assembly root, version 1.0")
    children = list(root)
    check([c.tag for c in children] == [tag("dependency")], "one dependency and nothing else")
    if children:
        dependent = list(children[0])
        check([d.tag for d in dependent] == [tag("dependentAssembly")], "one dependent assembly")
        if dependent:
            identity = list(dependent[0])
            check([i.tag for i in identity] == [tag("assemblyIdentity")], "one assembly identity")
            if identity:
                check(identity[0].attrib == ASSEMBLY_IDENTITY, f"common controls 6: {identity[0].attrib}")
                check(list(identity[0]) == [], "the identity holds nothing")


def main():
    pe = pefile.PE(sys.argv[1])
    table = resources(pe)
    check_header(pe)
    check_languages(table)
    check_icons(table)
    check_version(pe, table)
    check_manifest(table)
    finish()


if __name__ == "__main__":
    main()
