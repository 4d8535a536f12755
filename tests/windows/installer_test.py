#!/usr/bin/python3
"""Tests of the setup program under Wine, in the session's prefix: what a
silent install puts where (read back from the files and the registry), the
installed program's run, the runtime step's refusals, uninstalling with and
without the user's data, and an upgrade. Every scenario starts and ends with
the prefix as a fresh one would be in these respects, so that the window
tests sharing it see no runtime and no installed program.

Usage: installer_test.py SCENARIO --wine-run WRAPPER --prefix WINEPREFIX
                         --setup corvanel-setup.exe ... (see main)
"""

import argparse
import glob
import hashlib
import os
import re
import shutil
import struct
import subprocess
import tempfile
import time
import zipfile

import pefile

from checks import check, finish

UNINSTALL_KEY = r"HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\com.corvanel.app"
CLIENT = r"Microsoft\EdgeUpdate\Clients\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}"
RUNTIME_KEYS = {"user": "HKCU\\Software\\" + CLIENT,
                "machine": "HKLM\\SOFTWARE\\WOW6432Node\\" + CLIENT,
                "machine, 32-bit Windows": "HKLM\\SOFTWARE\\" + CLIENT}
NO_RUNTIME_CHAIN = "Failed to setup app: runtime error: failed to create webview: WebView2 error: "


def expand_root(key):
    return key.replace("HKCU\\", "HKEY_CURRENT_USER\\").replace("HKLM\\", "HKEY_LOCAL_MACHINE\\")


def windows_path(path):
    return "Z:" + path.replace("/", "\\")


class Prefix:
    """The Wine prefix of the session: programs run in it, its registry and
    the user's folders."""

    def __init__(self, wine_run, prefix):
        self.wine_run = [wine_run, "--prefix", prefix]
        users = [folder for folder in glob.glob(os.path.join(prefix, "drive_c/users/*"))
                 if os.path.basename(folder) != "Public"]
        self.user = users[0]
        self.local = os.path.join(self.user, "AppData/Local")
        self.install_folder = os.path.join(self.local, "Programs/Corvanel")
        self.shortcut = os.path.join(self.user, "AppData/Roaming/Microsoft/Windows/Start Menu/Programs/Corvanel.lnk")
        self.profile = os.path.join(self.local, "com.corvanel.app")
        self.drive_c = os.path.join(prefix, "drive_c")
        self.custom_folder = os.path.join(self.drive_c, "Apps/CorvanelTest")

    def windows(self, path):
        """A path of the prefix's drive C as programs there see it."""
        return "C:" + path[len(self.drive_c):].replace("/", "\\")

    def run(self, *command, environment=None):
        return subprocess.run(self.wine_run + list(command), capture_output=True, text=True, timeout=150,
                              env=dict(os.environ, **(environment or {})), stdin=subprocess.DEVNULL)

    def registry_values(self, key):
        """The key's values as texts (numbers in decimal), or None when the
        key does not exist."""
        with tempfile.TemporaryDirectory() as folder:
            exported = os.path.join(folder, "key.reg")
            self.run("reg", "export", key, windows_path(exported), "/y")
            if not os.path.exists(exported):
                return None
            text = open(exported, "rb").read().decode("utf-16")
        values = {}
        for line in text.splitlines():
            if not line.startswith('"') or '"=' not in line:
                continue
            name, value = line[1:].split('"=', 1)
            if value.startswith("dword:"):
                values[name] = str(int(value[6:], 16))
            else:
                values[name] = re.sub(r"\\(.)", r"\1", value[1:-1])
        return values

    def change_registry(self, remove=(), add=None):
        """Removes keys, then adds a key with its text values: one program
        run for all of it, as runs are what takes time here."""
        lines = ["Windows Registry Editor Version 5.00", ""]
        lines += [f"[-{expand_root(key)}]" for key in remove]
        if add:
            key, values = add
            lines.append(f"[{expand_root(key)}]")
            lines += [f'"{name}"={value}' if value.startswith("hex:") else f'"{name}"="{value}"'
                      for name, value in values.items()]
        with tempfile.TemporaryDirectory() as folder:
            changes = os.path.join(folder, "changes.reg")
            with open(changes, "wb") as file:
                file.write("\r\n".join(lines + [""]).encode("utf-16"))
            self.run("reg", "import", windows_path(changes))

    def plant_runtime(self, where="user", version="130.0.2849.80"):
        """One runtime registration (with no version value when None), and
        no other."""
        self.change_registry(remove=RUNTIME_KEYS.values(),
                             add=(RUNTIME_KEYS[where], {} if version is None else {"pv": version}))

    def remove_runtime(self):
        self.change_registry(remove=RUNTIME_KEYS.values())

    def clean(self):
        """No runtime, no installed program, no user data."""
        self.change_registry(remove=list(RUNTIME_KEYS.values()) + [UNINSTALL_KEY])
        for folder in (self.install_folder, self.profile, os.path.dirname(self.custom_folder)):
            shutil.rmtree(folder, ignore_errors=True)
        if os.path.exists(self.shortcut):
            os.remove(self.shortcut)

    def nothing_installed(self):
        return (not os.path.exists(self.install_folder) and not os.path.exists(self.shortcut) and
                self.registry_values(UNINSTALL_KEY) is None)

    def keep_user_data(self):
        """A file in the profile folder, as the web view leaves there."""
        os.makedirs(os.path.join(self.profile, "EBWebView"), exist_ok=True)
        path = os.path.join(self.profile, "EBWebView", "Local State")
        with open(path, "w") as file:
            file.write("{}")
        return path

    def uninstall(self, *switches, folder=None):
        """The quiet uninstall command: the uninstaller hands over to a copy
        of itself and returns at once, so the end is waited for."""
        folder = folder or self.install_folder
        result = self.run(os.path.join(folder, "uninstall.exe"), "/S", *switches)
        deadline = time.time() + 30
        while time.time() < deadline and os.path.exists(folder):
            time.sleep(0.2)
        return result


def read_shortcut(path):
    """Target and icon (path, index) of a shell link file."""
    data = open(path, "rb").read()
    flags, = struct.unpack_from("<I", data, 0x14)
    icon_index, = struct.unpack_from("<i", data, 0x38)
    at = 0x4C
    if flags & 0x1:  # the target's item list
        size, = struct.unpack_from("<H", data, at)
        at += 2 + size
    target = None
    if flags & 0x2:  # link information: the local base path
        size, _, _, _, base = struct.unpack_from("<IIIII", data, at)
        target = data[at + base:data.index(b"\0", at + base)].decode("latin-1")
        at += size
    strings = {}
    for flag in (0x4, 0x8, 0x10, 0x20, 0x40):  # name, relative path, folder, arguments, icon
        if flags & flag:
            count, = struct.unpack_from("<H", data, at)
            at += 2
            width = 2 if flags & 0x80 else 1
            raw = data[at:at + count * width]
            strings[flag] = raw.decode("utf-16-le" if width == 2 else "latin-1").rstrip("\0")
            at += count * width
    return target, strings.get(0x40), icon_index


def version_record(executable):
    image = pefile.PE(executable, fast_load=True)
    image.parse_data_directories([pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_RESOURCE"]])
    strings = {}
    for info in image.FileInfo[0]:
        for table in getattr(info, "StringTable", []):
            strings.update({key.decode(): value.decode() for key, value in table.entries.items()})
    return strings


def same_file(one, other):
    return os.path.exists(one) and open(one, "rb").read() == open(other, "rb").read()


def check_installed(prefix, arguments, folder, version):
    """The files, the shortcut and the uninstall entry of an installation."""
    check(sorted(os.listdir(folder)) == ["WebView2Loader.dll", "corvanel.exe", "uninstall.exe"],
          f"the installed files: {os.listdir(folder) if os.path.exists(folder) else None}")
    check(same_file(os.path.join(folder, "corvanel.exe"), arguments.executable), "the installed executable is the build's")
    installed_exe = prefix.windows(os.path.join(folder, "corvanel.exe"))
    target, icon, icon_index = read_shortcut(prefix.shortcut) if os.path.exists(prefix.shortcut) else (None,) * 3
    check(target == installed_exe and icon == installed_exe and icon_index == 0,
          f"the Start-menu shortcut starts the program and shows its icon: {target} {icon} {icon_index}")
    values = prefix.registry_values(UNINSTALL_KEY) or {}
    record = version_record(arguments.executable)
    size_kib = sum(os.path.getsize(os.path.join(folder, name)) for name in os.listdir(folder)) // 1024
    expected = {"DisplayName": "Corvanel", "DisplayVersion": version, "Publisher": record["CompanyName"],
                "DisplayIcon": installed_exe + ",0", "InstallLocation": installed_exe.rsplit("\\", 1)[0],
                "UninstallString": '"' + installed_exe.rsplit("\\", 1)[0] + '\\uninstall.exe"',
                "QuietUninstallString": '"' + installed_exe.rsplit("\\", 1)[0] + '\\uninstall.exe" /S',
                "NoModify": "1", "NoRepair": "1"}
    check({name: values.get(name) for name in expected} == expected, f"the uninstall entry: {values}")
    check(abs(int(values.get("EstimatedSize", "0")) - size_kib) <= 4,
          f"the entry's size is the installation's: {values.get('EstimatedSize')} KiB, {size_kib} KiB on disk")


def scenario_offline(prefix, arguments):
    """No runtime and no network: the download fails, setup says so on
    standard error, ends with a failure status and installs nothing."""
    # An unreachable proxy (Wine's WinHTTP takes it from http_proxy) keeps
    # the download from the network even where there is one.
    result = prefix.run(arguments.setup, "/S", environment={"http_proxy": "http://127.0.0.1:9"})
    check(result.returncode == 2, f"setup fails with status 2: {result.returncode}")
    message = result.stderr.strip()
    check(message.startswith("The WebView2 Runtime could not be downloaded (cannot reach go.microsoft.com: ") and
          message.endswith(" Corvanel was not installed."),
          f"the reason on standard error: {message!r}")
    check(prefix.nothing_installed(), "nothing is installed: no folder, no shortcut, no uninstall entry")
    check(not os.path.exists(os.path.join(prefix.local, "Programs")) or
          os.listdir(os.path.join(prefix.local, "Programs")) == [], "no folder is left behind")


def scenario_install_uninstall(prefix, arguments):
    """A silent install with a runtime present (so no download: the network
    is kept out and it still succeeds) puts everything where it belongs; the
    installed program runs as it does anywhere without a runtime; the quiet
    uninstall takes everything but the user's data, and with the switch that
    too; /D= picks the folder."""
    prefix.plant_runtime()
    result = prefix.run(arguments.setup, "/S", environment={"http_proxy": "http://127.0.0.1:9"})
    check(result.returncode == 0, f"setup succeeds: {result.returncode} {result.stderr!r}")
    check_installed(prefix, arguments, prefix.install_folder, version_record(arguments.executable)["ProductVersion"])

    prefix.remove_runtime()
    run = prefix.run(os.path.join(prefix.install_folder, "corvanel.exe"))
    lines = [line for line in run.stderr.splitlines() if line.strip()]
    check(run.returncode == 101 and len(lines) == 2 and lines[1].startswith(NO_RUNTIME_CHAIN) and
          lines[1].endswith(" (0x80070002)"), f"the installed program, without a runtime: {run.returncode} {lines}")

    user_data = prefix.keep_user_data()
    result = prefix.uninstall()
    check(result.returncode == 0, f"the uninstaller starts: {result.returncode}")
    check(prefix.nothing_installed(), "the uninstaller removes the folder, the shortcut and the entry")
    check(os.path.exists(user_data), "the user's data stays")

    prefix.plant_runtime()
    result = prefix.run(arguments.setup, "/S", "/D=" + prefix.windows(prefix.custom_folder))
    check(result.returncode == 0, f"setup into a folder of the user's choice: {result.returncode} {result.stderr!r}")
    check(os.path.exists(os.path.join(prefix.custom_folder, "corvanel.exe")) and
          not os.path.exists(prefix.install_folder), "/D= picks the folder")
    values = prefix.registry_values(UNINSTALL_KEY) or {}
    check(values.get("InstallLocation") == "C:\\Apps\\CorvanelTest", f"the entry's folder: {values}")
    # The scripted form that waits for the end and gives its status: the
    # uninstaller runs in place, and so stays behind for the script to remove.
    result = prefix.run(os.path.join(prefix.custom_folder, "uninstall.exe"), "/S", "/REMOVEUSERDATA",
                        "_?=" + prefix.windows(prefix.custom_folder))
    check(result.returncode == 0, f"the uninstaller ends with 0: {result.returncode}")
    check(os.listdir(prefix.custom_folder) == ["uninstall.exe"] and prefix.registry_values(UNINSTALL_KEY) is None
          and not os.path.exists(prefix.shortcut), "uninstalled from the chosen folder")
    check(not os.path.exists(prefix.profile), "with /REMOVEUSERDATA the profile folder goes too")


def scenario_upgrade(prefix, arguments):
    """An older version installed in a folder of the user's choice: the new
    setup goes there, replaces the program and the entry, keeps the data."""
    prefix.plant_runtime()
    result = prefix.run(arguments.previous_setup, "/S", "/D=" + prefix.windows(prefix.custom_folder))
    check(result.returncode == 0, f"the older version installs: {result.returncode} {result.stderr!r}")
    check((prefix.registry_values(UNINSTALL_KEY) or {}).get("DisplayVersion") == "0.0.9", "the older entry")
    user_data = prefix.keep_user_data()
    result = prefix.run(arguments.setup, "/S")
    check(result.returncode == 0, f"the upgrade succeeds: {result.returncode} {result.stderr!r}")
    check_installed(prefix, arguments, prefix.custom_folder, version_record(arguments.executable)["ProductVersion"])
    check(not os.path.exists(prefix.install_folder), "no second installation in the default folder")
    check(os.path.exists(user_data), "the user's data stays")


def scenario_runtime_step(prefix, arguments):
    """The setup's runtime step on its own: where it finds a runtime (and then
    fetches nothing: the address given cannot be reached), and which
    installers it runs: only one that is signed in Microsoft's name and
    unchanged since, and then silently."""
    unreachable = "https://127.0.0.1:9/MicrosoftEdgeWebview2Setup.exe"
    cases = [("user", "130.0.2849.80", 0), ("machine", "130.0.2849.80", 0),
             ("machine, 32-bit Windows", "130.0.2849.80", 0), ("user", "0.0.0.0", 3), ("user", None, 3)]
    for where, version, status in cases:
        prefix.plant_runtime(where, version)
        result = prefix.run(arguments.runtime_setup, "--download", unreachable, "--silent")
        check(result.returncode == status, f"runtime version {version!r} ({where}): status {result.returncode}, "
                                           f"{result.stdout.strip()!r}")
    prefix.remove_runtime()

    result = prefix.run(arguments.runtime_setup, "--download", "http://127.0.0.1:9/setup.exe")
    check(result.returncode == 3 and "not an https address" in result.stdout, f"https only: {result.stdout!r}")

    with tempfile.TemporaryDirectory() as folder:
        signed = SignedInstallers(folder, arguments.fake_runtime_installer)
        # The test root is trusted in the prefix, as a real one would be.
        prefix.change_registry(remove=RUNTIME_KEYS.values(), add=signed.trusted_root_registration())
        try:
            cases = [("unsigned", "it is not signed", False),
                     ("tampered", "its signature is not valid: ", False),
                     ("Someone Else", "it is signed by Someone Else, not by Microsoft", False),
                     ("Microsoft Corporation", None, True)]
            for signer, refusal, runs in cases:
                # Only the last one runs, so no runtime is there before it.
                installer = signed.installer(signer)
                result = prefix.run(arguments.runtime_setup, "--run", windows_path(installer), "--silent")
                ran = open(installer + ".ran").read().strip() if os.path.exists(installer + ".ran") else None
                if runs:
                    check(result.returncode == 0 and result.stdout.strip() == "The WebView2 Runtime is now installed.",
                          f"an installer signed by {signer} runs: {result.returncode} {result.stdout!r}")
                    check(ran is not None and ran.endswith(" /silent /install"), f"silently: {ran!r}")
                else:
                    check(result.returncode == 4 and result.stdout.startswith(
                        "The WebView2 Runtime installer was not run: " + refusal),
                        f"an installer {signer} is refused: {result.returncode} {result.stdout!r}")
                    check(ran is None, f"the installer {signer} does not run")
        finally:
            prefix.change_registry(remove=[signed.trusted_root_key()])


class SignedInstallers:
    """Copies of the stand-in installer: unsigned, signed by a test root's
    certificates in the signer's name, and signed then changed."""

    EXTENSIONS = """[req]
distinguished_name = name
[name]
[root]
basicConstraints = critical, CA:true
keyUsage = critical, keyCertSign
subjectKeyIdentifier = hash
[signer]
basicConstraints = critical, CA:false
keyUsage = critical, digitalSignature
extendedKeyUsage = codeSigning
authorityKeyIdentifier = keyid
"""

    def __init__(self, folder, program):
        self.folder = folder
        self.program = program
        self.config = os.path.join(folder, "openssl.cnf")
        open(self.config, "w").write(self.EXTENSIONS)
        self.root = self._file("root.pem")
        self._openssl("req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", self._file("root.key"),
                      "-out", self.root, "-days", "2", "-subj", "/CN=Corvanel Test Root", "-extensions", "root")

    def _file(self, name):
        return os.path.join(self.folder, name)

    def _openssl(self, *arguments):
        subprocess.run(["openssl", *arguments, "-config", self.config] if arguments[0] == "req" else
                       ["openssl", *arguments], check=True, capture_output=True)

    def _root_der(self):
        return subprocess.run(["openssl", "x509", "-in", self.root, "-outform", "der"], check=True,
                              capture_output=True).stdout

    def trusted_root_key(self):
        thumbprint = hashlib.sha1(self._root_der()).hexdigest().upper()
        return r"HKCU\Software\Microsoft\SystemCertificates\Root\Certificates" + "\\" + thumbprint

    def trusted_root_registration(self):
        """The registry form of a certificate store entry: the certificate
        property (32), as one serialized element."""
        der = self._root_der()
        blob = struct.pack("<III", 32, 1, len(der)) + der
        return self.trusted_root_key(), {"Blob": "hex:" + ",".join(f"{byte:02x}" for byte in blob)}

    def installer(self, signer):
        name = signer.replace(" ", "")
        path = self._file(f"{name}/MicrosoftEdgeWebview2Setup.exe")
        os.makedirs(os.path.dirname(path), exist_ok=True)
        if signer == "unsigned":
            shutil.copy(self.program, path)
            return path
        if signer == "tampered":
            signed = self.installer("Microsoft Corporation")
            data = bytearray(open(signed, "rb").read())
            data[0x400] ^= 0xFF
            open(path, "wb").write(data)
            os.remove(signed)
            return path
        key, request, certificate = (self._file(f"{name}.{kind}") for kind in ("key", "csr", "pem"))
        self._openssl("req", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", request,
                      "-subj", f"/O={signer}/CN={signer}")
        self._openssl("x509", "-req", "-in", request, "-CA", self.root, "-CAkey", self._file("root.key"),
                      "-CAcreateserial", "-out", certificate, "-days", "2", "-extfile", self.config,
                      "-extensions", "signer")
        subprocess.run(["osslsigncode", "sign", "-certs", certificate, "-key", key, "-in", self.program,
                        "-out", path], check=True, capture_output=True)
        return path


def check_artifacts(arguments):
    """The setup program is a 64-bit program of the product's version; the
    zip holds the executable, the loader and the note on the runtime."""
    setup = pefile.PE(arguments.setup, fast_load=True)
    check(setup.FILE_HEADER.Machine == pefile.MACHINE_TYPE["IMAGE_FILE_MACHINE_AMD64"], "a 64-bit setup program")
    check(version_record(arguments.setup).get("ProductVersion") ==
          version_record(arguments.executable)["ProductVersion"], "the setup program's version is the program's")
    with zipfile.ZipFile(arguments.zip) as archive:
        names = sorted(archive.namelist())
        check([name for name in names if not name.endswith("/")] ==
              ["corvanel/WebView2-Runtime.txt", "corvanel/WebView2Loader.dll", "corvanel/corvanel.exe"],
              f"the zip's files: {names}")
        check(archive.read("corvanel/corvanel.exe") == open(arguments.executable, "rb").read(),
              "the zip's executable is the build's")
        check(b"WebView2 Runtime" in archive.read("corvanel/WebView2-Runtime.txt"), "the note names the runtime")


SCENARIOS = {"offline": scenario_offline, "install-uninstall": scenario_install_uninstall,
             "upgrade": scenario_upgrade, "runtime-step": scenario_runtime_step}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("scenario", choices=sorted(SCENARIOS))
    for option in ("--wine-run", "--prefix", "--setup", "--previous-setup", "--zip", "--executable",
                   "--runtime-setup", "--fake-runtime-installer"):
        parser.add_argument(option, required=True)
    arguments = parser.parse_args()
    # The session (and with it a new prefix) first, so the folders exist.
    subprocess.run([arguments.wine_run, "--prefix", arguments.prefix, "--display"], check=True,
                   capture_output=True, timeout=300)
    prefix = Prefix(arguments.wine_run, arguments.prefix)
    prefix.clean()
    try:
        SCENARIOS[arguments.scenario](prefix, arguments)
        if arguments.scenario == "install-uninstall":
            check_artifacts(arguments)
    finally:
        prefix.clean()
    finish()


if __name__ == "__main__":
    main()
