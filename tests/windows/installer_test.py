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
import contextlib
import functools
import glob
import hashlib
import http.server
import os
import re
import shutil
import ssl
import struct
import subprocess
import tempfile
import threading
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


@functools.cache
def without_network():
    """What runs a program with no network at all: a network namespace of its
    own (with a user namespace where the caller is no administrator). The
    setup's download follows the system's automatic proxy settings, which
    Wine does not apply, so no proxy setting keeps it off the network."""
    for wrapper in (["unshare", "--net"], ["unshare", "--map-root-user", "--net"]):
        if subprocess.run(wrapper + ["true"], capture_output=True).returncode == 0:
            return wrapper
    return None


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

    def unix(self, path):
        """The other way round."""
        return self.drive_c + path[2:].replace("\\", "/")

    def run(self, *command, environment=None, offline=False):
        wrapper = (without_network() or []) if offline else []
        return subprocess.run(wrapper + self.wine_run + list(command), capture_output=True, text=True, timeout=150,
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
            lines += [f'"{name}"={value}' if value.startswith("hex:") else
                      '"{}"="{}"'.format(name, value.replace("\\", "\\\\").replace('"', '\\"'))
                      for name, value in values.items()]
        with tempfile.TemporaryDirectory() as folder:
            changes = os.path.join(folder, "changes.reg")
            with open(changes, "wb") as file:
                file.write("\r\n".join(lines + [""]).encode("utf-16"))
            self.run("reg", "import", windows_path(changes))

    @contextlib.contextmanager
    def temporary_folder(self, folder):
        """Programs started meanwhile take folder (as programs see it) for
        their temporary folder: Wine makes TEMP and TMP from the user's
        environment key, whatever the caller's environment says."""
        key = "HKCU\\Environment"
        original = self.registry_values(key) or {}
        self.change_registry(add=(key, dict(original, TEMP=folder, TMP=folder)))
        try:
            yield
        finally:
            self.change_registry(remove=[key], add=(key, original))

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
    check(without_network() is not None, "a network namespace keeps the download from the network")
    result = prefix.run(arguments.setup, "/S", offline=True)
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
    result = prefix.run(arguments.setup, "/S", offline=True)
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
    fetches nothing: the address given cannot be reached), which installers
    it runs (only one that Microsoft signed under Microsoft's root, with no
    certificate revoked, that says it is the runtime's installer, and then
    silently), and how it downloads one."""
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

    with tempfile.TemporaryDirectory() as folder, TestServers() as servers:
        certificates = TestCertificates(folder, arguments, servers)
        # The roots are trusted in the prefix, as a real one would be: only
        # the one that the step pins must lead anywhere.
        roots = [certificates.root_registration(root) for root in certificates.roots]
        prefix.change_registry(remove=list(RUNTIME_KEYS.values()) + [key for key, _ in roots])
        for root in roots:
            prefix.change_registry(add=root)
        try:
            check_installer_refusals(prefix, arguments, certificates, folder)
            check_downloads(prefix, arguments, certificates, servers, folder)
        finally:
            prefix.change_registry(remove=[key for key, _ in roots])


NOT_RUN = "The WebView2 Runtime installer was not run: "
NOT_DOWNLOADED = "The WebView2 Runtime could not be downloaded ("
INSTALLED = "The WebView2 Runtime is now installed."


def run_step(prefix, step, record, *arguments):
    """The step's run, what it printed, and the stand-in installer's record
    (None when no installer ran). Only a run that installs leaves a runtime
    registered, so it is removed again."""
    if os.path.exists(record):
        os.remove(record)
    result = prefix.run(step, *arguments, "--silent",
                        environment={"CORVANEL_FAKE_INSTALLER_RECORD": windows_path(record)})
    ran = None
    if os.path.exists(record):
        ran = dict(line.split("=", 1) for line in open(record, encoding="utf-8").read().splitlines())
    prefix.remove_runtime()
    return result.returncode, result.stdout.strip(), ran


def check_installer_refusals(prefix, arguments, certificates, folder):
    """Installers shipped with setup (--run): which the shipped step and the
    test build (pinning the test root in Microsoft's place) run."""
    shipped, test_build = arguments.runtime_setup, arguments.runtime_setup_test_root
    cases = [(shipped, "unsigned", "it is not signed"),
             (shipped, "tampered", "its signature is not valid: "),
             # Signed in Microsoft's name by a root the system trusts: only
             # Microsoft's own roots pass the step that ships.
             (shipped, "Microsoft Corporation", "its certificates do not lead to Microsoft's root"),
             (test_build, "Someone Else", "it is signed by Someone Else, not by Microsoft"),
             (test_build, "another root", "its certificates do not lead to the test root"),
             (test_build, "another program",
              "it is not the WebView2 Runtime's installer: its version record names Microsoft Windows Operating System"),
             (test_build, "revoked", "its certificate has been revoked"),
             # Shipped with setup, which installs where there is no network:
             # a list that cannot be had does not stop it, a revocation does.
             (test_build, "no revocation list", None),
             (test_build, "Microsoft Corporation", None)]
    record = os.path.join(folder, "installer.record")
    for step, kind, refusal in cases:
        installer = certificates.installer(kind)
        status, line, ran = run_step(prefix, step, record, "--run", windows_path(installer))
        which = f"{'the test build' if step == test_build else 'the shipped step'}, an installer {kind}"
        if refusal is None:
            check(status == 0 and line == INSTALLED, f"{which} runs: {status} {line!r}")
            check(ran is not None and ran["command"].endswith(" /silent /install"), f"silently: {ran!r}")
        else:
            check(status == 4 and line.startswith(NOT_RUN + refusal), f"{which} is refused: {status} {line!r}")
            check(ran is None, f"{which} does not run")


def check_downloads(prefix, arguments, certificates, servers, folder):
    """Downloads by the test build from the test's HTTPS server: into a new
    folder that only the user may enter, held against changes while it runs,
    removed afterwards; never more than the cap; from and into folders deeper
    than MAX_PATH."""
    step = arguments.runtime_setup_test_root
    record = os.path.join(folder, "installer.record")
    servers.files["/installer.exe"] = open(certificates.installer("Microsoft Corporation"), "rb").read()
    temp = prefix.unix(prefix.registry_values("HKCU\\Environment")["TEMP"])

    status, line, ran = run_step(prefix, step, record, "--download", servers.url("/installer.exe"))
    check(status == 0 and line == INSTALLED, f"a download runs: {status} {line!r}")
    ran = ran or {}
    own = ran.get("path", "").rsplit("\\", 1)[0]
    check(own.rsplit("\\", 1)[0] == prefix.windows(temp) and re.fullmatch(r".*\\corvanel-webview-[0-9a-f]{16}", own),
          f"into a new folder in the temporary folder, not beside the step: {ran.get('path')!r}")
    # Wine keeps no access list for a folder: it makes one up from the Unix
    # permissions that it set from ours, the owner's alone (SYSTEM's entry
    # it adds to every list it makes up; a folder others may read has an
    # entry for everyone, WD).
    user = ran.get("user")
    check(ran.get("folder") in (f"D:P(A;OICI;FA;;;{user})", f"D:(A;OICI;FA;;;SY)(A;OICI;FA;;;{user})"),
          f"the folder lets in the user alone, and inherits nothing: {ran.get('folder')!r}, {user!r}")
    check(ran.get("write") not in (None, "0") and ran.get("rename") not in (None, "0"),
          f"while it runs, its file cannot be written or renamed: {ran.get('write')}, {ran.get('rename')}")
    check(not [name for name in os.listdir(temp) if name.startswith("corvanel-webview-")],
          f"the folder goes afterwards: {os.listdir(temp)}")

    # A download's certificates must be known not revoked: a list that
    # cannot be had refuses it, unlike one shipped with setup.
    servers.files["/unlisted.exe"] = open(certificates.installer("no revocation list"), "rb").read()
    status, line, ran = run_step(prefix, step, record, "--download", servers.url("/unlisted.exe"))
    check(status == 4 and line.startswith(NOT_RUN + "the revocation of its certificates cannot be checked")
          and ran is None, f"a download whose revocation list cannot be had is refused: {status} {line!r}")

    # The cap's edge, announced by the server's length and only counted. A
    # body within the cap fails later: it is no installer.
    too_large = "the file is larger than 256 MiB"
    for how in ("announced", "streamed"):
        for size, refused in ((servers.CAP, False), (servers.CAP + 1, True)):
            status, line, ran = run_step(prefix, step, record, "--download", servers.url(f"/{how}/{size}"))
            if refused:
                check(status == 3 and line.startswith(f"{NOT_DOWNLOADED}{too_large})") and ran is None,
                      f"{size} bytes, {how}, are refused: {status} {line!r}")
            else:
                check(status != 0 and too_large not in line and ran is None,
                      f"{size} bytes, {how}, are not refused for their size: {status} {line!r}")

    # The step itself and the temporary folder, both deeper than MAX_PATH
    # (each name within the 255 a name may have).
    deep = os.path.join(prefix.drive_c, "deep", *(["d" * 100] * 3))
    deep_step = os.path.join(deep, "step", "corvanel-webview-setup.exe")
    deep_temp = os.path.join(deep, "temp")
    os.makedirs(os.path.dirname(deep_step), exist_ok=True)
    os.makedirs(deep_temp, exist_ok=True)
    shutil.copy(step, deep_step)
    try:
        with prefix.temporary_folder(prefix.windows(deep_temp)):
            status, line, ran = run_step(prefix, deep_step, record, "--download", servers.url("/installer.exe"))
        check(len(prefix.windows(deep_temp)) > 260 and status == 0 and line == INSTALLED,
              f"from and into folders deeper than MAX_PATH: {status} {line!r}")
        check(ran is not None and prefix.windows(deep_temp) + "\\corvanel-webview-" in ran.get("path", ""),
              f"into the deep temporary folder: {ran and ran.get('path')!r}")
    finally:
        shutil.rmtree(os.path.join(prefix.drive_c, "deep"), ignore_errors=True)


class TestServers:
    """On loopback: an HTTPS server for downloads (its certificate issued by
    the test root, which the prefix trusts) and an HTTP one for the test
    roots' revocation lists. Paths of the HTTPS one: those in files, and
    bodies of a size, /announced/SIZE (a length header, and a short body)
    and /streamed/SIZE (no length, SIZE bytes)."""

    CAP = 256 * 1024 * 1024  # the step's cap on a download

    def __init__(self):
        self.files = {}
        self.revocation_lists = {}

    def __enter__(self):
        servers = self

        class Quiet(http.server.BaseHTTPRequestHandler):
            def log_message(self, *arguments):
                pass

            def send_body(self, body):
                self.send_response(200)
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)

        class Downloads(Quiet):
            def do_GET(self):
                how, _, size = self.path[1:].partition("/")
                if self.path in servers.files:
                    self.send_body(servers.files[self.path])
                elif how == "announced":
                    # A length, then far less than it.
                    self.send_response(200)
                    self.send_header("Content-Length", size)
                    self.end_headers()
                    self.wfile.write(b"\0" * 1024)
                elif how == "streamed":
                    # No length: the body ends when the connection does.
                    self.send_response(200)
                    self.end_headers()
                    chunk = b"\0" * (1024 * 1024)
                    left = int(size)
                    while left > 0:
                        self.wfile.write(chunk[:left])
                        left -= len(chunk)
                else:
                    self.send_error(404)

        class RevocationLists(Quiet):
            def do_GET(self):
                if self.path in servers.revocation_lists:
                    self.send_body(servers.revocation_lists[self.path])
                else:
                    self.send_error(404)

        self.downloads = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Downloads)
        self.lists = http.server.ThreadingHTTPServer(("127.0.0.1", 0), RevocationLists)
        for server in (self.downloads, self.lists):
            threading.Thread(target=server.serve_forever, daemon=True).start()
        return self

    def __exit__(self, *exception):
        for server in (self.downloads, self.lists):
            server.shutdown()
            server.server_close()

    def serve_tls(self, certificate, key):
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(certificate, key)
        self.downloads.socket = context.wrap_socket(self.downloads.socket, server_side=True)

    def url(self, path):
        return f"https://localhost:{self.downloads.server_address[1]}{path}"

    def list_url(self, name):
        return f"http://127.0.0.1:{self.lists.server_address[1]}/{name}"


class TestCertificates:
    """The build's test root (which the test build of the step pins),
    another root made here, the signers under them, each one's revocation
    list as the servers hand it out, and the stand-in installer signed by
    them: unsigned, changed after signing, by someone other than Microsoft,
    under the other root, another program, with a revoked certificate, with
    a certificate whose revocation list cannot be had, and as it should be."""

    SIGNERS = """
[signer]
basicConstraints = critical, CA:false
keyUsage = critical, digitalSignature
extendedKeyUsage = codeSigning
authorityKeyIdentifier = keyid
crlDistributionPoints = URI:{list}
[unlisted_signer]
basicConstraints = critical, CA:false
keyUsage = critical, digitalSignature
extendedKeyUsage = codeSigning
authorityKeyIdentifier = keyid
crlDistributionPoints = URI:{unreachable_list}
[server]
basicConstraints = critical, CA:false
keyUsage = critical, digitalSignature, keyEncipherment
extendedKeyUsage = serverAuth
subjectAltName = DNS:localhost, IP:127.0.0.1
[ca]
default_ca = test_ca
[test_ca]
database = {database}
default_md = sha256
default_crl_days = 2
"""

    def __init__(self, folder, arguments, servers):
        self.folder = folder
        self.servers = servers
        self.programs = {"installer": arguments.fake_runtime_installer, "other": arguments.fake_other_program}
        test_root = arguments.test_root
        self.roots = [self._file("test-root"), self._file("other-root")]
        for root in self.roots:
            os.makedirs(root)
            open(os.path.join(root, "index.txt"), "w").close()
        shutil.copy(os.path.join(test_root, "root.pem"), os.path.join(self.roots[0], "root.pem"))
        shutil.copy(os.path.join(test_root, "root.key"), os.path.join(self.roots[0], "root.key"))
        self._openssl(self.roots[1], "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", "root.key",
                      "-out", "root.pem", "-days", "2", "-subj", "/CN=Corvanel Other Root", "-extensions", "root")
        self.revoked = self._signer(self.roots[0], "revoked", "Microsoft Corporation")
        for root in self.roots:
            self._publish_revocation_list(root)
        server_certificate = self._signer(self.roots[0], "server", "localhost", extensions="server")
        servers.serve_tls(*server_certificate)

    def _file(self, name):
        return os.path.join(self.folder, name)

    def _config(self, root):
        config = os.path.join(root, "openssl.cnf")
        if not os.path.exists(config):
            base = open(os.path.join(os.path.dirname(os.path.abspath(__file__)), "test_root.cnf")).read()
            open(config, "w").write(base + self.SIGNERS.format(
                list=self.servers.list_url(os.path.basename(root) + ".crl"),
                unreachable_list="http://127.0.0.1:9/none.crl",
                database=os.path.join(root, "index.txt")))
        return config

    def _openssl(self, root, command, *arguments):
        uses_config = command in ("req", "ca")
        subprocess.run(["openssl", command, *arguments] + (["-config", self._config(root)] if uses_config else []),
                       cwd=root, check=True, capture_output=True)

    def _signer(self, root, name, subject, extensions="signer"):
        """A certificate (and its key) issued by the root."""
        key, certificate = (os.path.join(root, f"{name}.{kind}") for kind in ("key", "pem"))
        if not os.path.exists(certificate):
            self._openssl(root, "req", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", name + ".csr",
                          "-subj", f"/O={subject}/CN={subject}")
            self._openssl(root, "x509", "-req", "-in", name + ".csr", "-CA", "root.pem", "-CAkey", "root.key",
                          "-CAcreateserial", "-out", certificate, "-days", "2", "-extfile", self._config(root),
                          "-extensions", extensions)
        return certificate, key

    def _publish_revocation_list(self, root):
        if root == self.roots[0]:
            self._openssl(root, "ca", "-revoke", self.revoked[0], "-keyfile", "root.key", "-cert", "root.pem")
        self._openssl(root, "ca", "-gencrl", "-keyfile", "root.key", "-cert", "root.pem", "-out", "list.pem")
        der = subprocess.run(["openssl", "crl", "-in", os.path.join(root, "list.pem"), "-outform", "der"],
                             check=True, capture_output=True).stdout
        self.servers.revocation_lists["/" + os.path.basename(root) + ".crl"] = der

    def root_registration(self, root):
        """The registry form of a certificate store entry: the certificate
        property (32), as one serialized element."""
        der = subprocess.run(["openssl", "x509", "-in", os.path.join(root, "root.pem"), "-outform", "der"],
                             check=True, capture_output=True).stdout
        thumbprint = hashlib.sha1(der).hexdigest().upper()
        blob = struct.pack("<III", 32, 1, len(der)) + der
        return (r"HKCU\Software\Microsoft\SystemCertificates\Root\Certificates" + "\\" + thumbprint,
                {"Blob": "hex:" + ",".join(f"{byte:02x}" for byte in blob)})

    def installer(self, kind):
        path = self._file(f"{kind.replace(' ', '-')}/MicrosoftEdgeWebview2Setup.exe")
        if os.path.exists(path):
            return path
        os.makedirs(os.path.dirname(path), exist_ok=True)
        program = self.programs["other" if kind == "another program" else "installer"]
        if kind == "unsigned":
            shutil.copy(program, path)
            return path
        if kind == "tampered":
            data = bytearray(open(self.installer("Microsoft Corporation"), "rb").read())
            data[0x400] ^= 0xFF
            open(path, "wb").write(data)
            return path
        root, name, subject, extensions = {
            "Microsoft Corporation": (self.roots[0], "microsoft", "Microsoft Corporation", "signer"),
            "another program": (self.roots[0], "microsoft", "Microsoft Corporation", "signer"),
            "Someone Else": (self.roots[0], "someone-else", "Someone Else", "signer"),
            "another root": (self.roots[1], "microsoft", "Microsoft Corporation", "signer"),
            "revoked": (self.roots[0], "revoked", "Microsoft Corporation", "signer"),
            "no revocation list": (self.roots[0], "unlisted", "Microsoft Corporation", "unlisted_signer"),
        }[kind]
        certificate, key = self._signer(root, name, subject, extensions)
        subprocess.run(["osslsigncode", "sign", "-certs", certificate, "-key", key, "-in", program, "-out", path],
                       check=True, capture_output=True)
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
                   "--runtime-setup", "--runtime-setup-test-root", "--test-root", "--fake-runtime-installer",
                   "--fake-other-program"):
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
