#!/usr/bin/python3
"""Tests of the updater and of signing under Wine, in the session's prefix,
in the manner of installer_test.py: a 0.1.0 installed by its setup program
and signed in place by a publisher under the test root (which the prefix
trusts), a feed at the address the test programs were built with, served
from loopback over HTTPS with a certificate under that root, and made by
the release command (scripts/make-update-feed.py) with the test key.

  update    0.1.0 finds 0.1.1, keeps it, installs it when its window closes;
            the next start is 0.1.1 and clears the setup away
  refusals  each refusal in a table, each leaving 0.1.0 installed and the
            profile as it was, with its one line on standard error
  waits     a feed that answers slowly, one that never answers
  signing   the build's signing script and the setup's own signing, read
            back with osslsigncode, the uninstaller included

Usage: update_test.py SCENARIO --wine-run WRAPPER --prefix WINEPREFIX ... (see main)
"""

import argparse
import hashlib
import http.server
import os
import queue
import re
import shutil
import ssl
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from checks import check, finish  # noqa: E402
from installer_test import UNINSTALL_KEY, Prefix, TestCertificates, version_record  # noqa: E402
from window_test import Display  # noqa: E402

PUBLISHER = "Corvanel"
SETUP_PATH = "/app/updates/corvanel-setup-0.1.1.exe"


class FeedServer:
    """On loopback: HTTPS at the feed's own port (the feed, the setups, and
    what the feed's address does instead of answering: nothing found, a
    trickle, silence), and HTTP for the test roots' revocation lists. The
    interface TestCertificates asks of its servers."""

    def __init__(self, feed_url):
        self.feed_path = "/" + feed_url.split("/", 3)[3]
        self.port = int(feed_url.split("/")[2].split(":")[1])
        self.files = {}
        self.redirects = {}
        self.feed_mode = "file"
        self.revocation_lists = {}
        self.released = threading.Event()

    def __enter__(self):
        server = self

        class Quiet(http.server.BaseHTTPRequestHandler):
            def log_message(self, *arguments):
                pass

            def send_body(self, body):
                self.send_response(200)
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)

        class Feed(Quiet):
            def do_GET(self):
                if self.path == server.feed_path and server.feed_mode == "silent":
                    server.released.wait(30)
                elif self.path == server.feed_path and server.feed_mode == "trickle":
                    self.send_response(200)
                    self.send_header("Content-Length", "1000")
                    self.end_headers()
                    deadline = time.time() + 30
                    while time.time() < deadline and not server.released.is_set():
                        self.wfile.write(b" ")
                        self.wfile.flush()
                        time.sleep(0.5)
                elif self.path in server.redirects:
                    self.send_response(302)
                    self.send_header("Location", server.redirects[self.path])
                    self.send_header("Content-Length", "0")
                    self.end_headers()
                elif self.path in server.files:
                    self.send_body(server.files[self.path])
                else:
                    self.send_error(404)

        class RevocationLists(Quiet):
            def do_GET(self):
                if self.path in server.revocation_lists:
                    self.send_body(server.revocation_lists[self.path])
                else:
                    self.send_error(404)

        http.server.ThreadingHTTPServer.allow_reuse_address = True
        self.https = http.server.ThreadingHTTPServer(("127.0.0.1", self.port), Feed)
        self.https.daemon_threads = True
        self.lists = http.server.ThreadingHTTPServer(("127.0.0.1", 0), RevocationLists)
        self.lists.daemon_threads = True
        for each in (self.https, self.lists):
            threading.Thread(target=each.serve_forever, daemon=True).start()
        return self

    def __exit__(self, *exception):
        self.released.set()
        for each in (self.https, self.lists):
            each.shutdown()
            each.server_close()

    def serve_tls(self, certificate, key):
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(certificate, key)
        self.https.socket = context.wrap_socket(self.https.socket, server_side=True)

    def url(self, path):
        return f"https://localhost:{self.port}{path}"

    def list_url(self, name):
        return f"http://127.0.0.1:{self.lists.server_address[1]}/{name}"


class Release:
    """What a release is made of here: setup programs signed (or not) as a
    case needs, published under the feed's server, and feeds made by the
    release command with the test key (or another)."""

    def __init__(self, folder, arguments, certificates, servers):
        self.folder = folder
        self.arguments = arguments
        self.certificates = certificates
        self.servers = servers
        self.other_key = os.path.join(folder, "other-key.pem")
        subprocess.run(["openssl", "ecparam", "-name", "prime256v1", "-genkey", "-noout", "-out", self.other_key],
                       check=True, capture_output=True)

    def signer(self, subject):
        root = self.certificates.roots[0]
        return self.certificates._signer(root, subject.lower().replace(" ", "-"), subject)

    def signed(self, program, subject, name):
        """A copy of program signed by subject (None: unsigned)."""
        path = os.path.join(self.folder, name)
        if subject is None:
            shutil.copy(program, path)
            return path
        certificate, key = self.signer(subject)
        if os.path.exists(path):
            os.remove(path)
        subprocess.run(["osslsigncode", "sign", "-certs", certificate, "-key", key, "-h", "sha256",
                        "-in", program, "-out", path], check=True, capture_output=True)
        return path

    def feed(self, setup, version="0.1.1", key=None, url=None, expires=None, extra=(), size=None, digest=None):
        """The feed file's text for a setup; size or digest, given, replace
        the true ones by editing the manifest before it is signed anew."""
        output = os.path.join(self.folder, "feed.json")
        command = [sys.executable, self.arguments.make_feed, "--setup", setup, "--version", version,
                   "--url", url or self.servers.url(SETUP_PATH), "--output", output]
        command += ["--expires", str(expires)] if expires is not None else ["--expires-in-days", "1"]
        command += list(extra)
        if size is not None or digest is not None:
            # A setup of that size or digest stands in, so that the release
            # command signs the manifest as it would such a file.
            data = open(setup, "rb").read()
            stand_in = os.path.join(self.folder, "stand-in.exe")
            open(stand_in, "wb").write(data + b"\0" if size is not None else bytes([data[0] ^ 1]) + data[1:])
            command[command.index(setup)] = stand_in
        private = open(key or self.arguments.update_key).read()
        subprocess.run(command, check=True, env=dict(os.environ, CORVANEL_UPDATE_PRIVATE_KEY=private))
        return open(output, "rb").read()


class InstalledProgram:
    """The installed corvanel.exe, run as a user starts it: its window, its
    standard error read line by line as it comes, closed through the window
    manager. It runs under Wine directly, in the session that wine-run.sh
    keeps, with wine-run.sh's settings: that script hands a program's
    standard error on only once it has ended, and the lines are wanted
    while it runs."""

    def __init__(self, prefix, display, arguments):
        self.prefix = prefix
        self.display = display
        self.executable = os.path.join(prefix.install_folder, "corvanel.exe")
        self.command = [shutil.which("wine64") or "/usr/lib/wine/wine64", self.executable]
        self.environment = dict(display.environment, WINEPREFIX=os.path.realpath(arguments.prefix),
                                WINEARCH="win64", WINEDEBUG="-all",
                                WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d")

    def run(self, expect, closing=True, timeout=40):
        """Starts it, waits for a line matching expect (a regex of the
        line after "update: "), closes the window; the lines it wrote and
        its exit status."""
        # The session ends a minute after its last program: asked for again,
        # it is up (with its display) for this one.
        display = subprocess.run(self.prefix.wine_run + ["--display"], capture_output=True, text=True, check=True,
                                 timeout=300).stdout.strip()
        self.environment["DISPLAY"] = self.display.environment["DISPLAY"] = display
        earlier = set(self.display.windows_named("Corvanel"))
        program = subprocess.Popen(self.command, env=self.environment,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, stdin=subprocess.DEVNULL,
                                   text=True, start_new_session=True)
        lines = queue.Queue()
        seen = []
        def read():
            for line in program.stderr:
                lines.put(line.rstrip("\n"))

        reader = threading.Thread(target=read, daemon=True)
        reader.start()
        window = None
        deadline = time.time() + 30
        while window is None and time.time() < deadline and program.poll() is None:
            window = next((w for w in self.display.windows_named("Corvanel") if w not in earlier), None)
            time.sleep(0.1)
        deadline = time.time() + timeout
        found = None
        while found is None and time.time() < deadline:
            try:
                line = lines.get(timeout=0.5)
            except queue.Empty:
                continue
            seen.append(line)
            if re.fullmatch("update: " + expect, line):
                found = line
        if window is not None and closing:
            self.display.run(["wmctrl", "-i", "-c", window])
        try:
            status = program.wait(timeout=30)
        except subprocess.TimeoutExpired:
            subprocess.run(["pkill", "-KILL", "-f", self.executable])
            status = None
        # The setup it starts inherits the stream, and may outlive it.
        reader.join(timeout=2)
        while not lines.empty():
            seen.append(lines.get())
        self.last_output = seen
        return found, [line for line in seen if line.startswith("update: ")], status


def profile_snapshot(prefix):
    """Every file and folder of the profile, with the files' digests."""
    snapshot = {}
    for folder, folders, files in os.walk(prefix.profile):
        for name in folders:
            snapshot[os.path.relpath(os.path.join(folder, name), prefix.profile) + "/"] = None
        for name in files:
            path = os.path.join(folder, name)
            snapshot[os.path.relpath(path, prefix.profile)] = hashlib.sha256(open(path, "rb").read()).hexdigest()
    return snapshot


def installed_version(prefix):
    executable = os.path.join(prefix.install_folder, "corvanel.exe")
    return version_record(executable).get("ProductVersion") if os.path.exists(executable) else None


class Session:
    """Everything a scenario uses, set up and taken down: the prefix (no
    runtime and nothing installed, before and after), the trusted test root,
    the servers and certificates, a 0.1.0 installed and signed by the
    publisher."""

    def __init__(self, arguments):
        self.arguments = arguments

    def __enter__(self):
        arguments = self.arguments
        subprocess.run([arguments.wine_run, "--prefix", arguments.prefix, "--display"], check=True,
                       capture_output=True, timeout=300)
        self.prefix = Prefix(arguments.wine_run, arguments.prefix)
        self.prefix.clean()
        self.display = Display(self.prefix.wine_run)
        self.folder = tempfile.mkdtemp(prefix="corvanel-update-test-")
        self.servers = FeedServer(arguments.feed_url).__enter__()
        self.certificates = TestCertificates(self.folder, arguments, self.servers)
        self.root_key, values = self.certificates.root_registration(self.certificates.roots[0])
        # The runtime's registration, so that the setups' runtime step has
        # nothing to do; the recording runtime is their loader.
        self.prefix.plant_runtime()
        self.prefix.change_registry(add=(self.root_key, values))
        self.release = Release(self.folder, arguments, self.certificates, self.servers)
        self.program = InstalledProgram(self.prefix, self.display, arguments)
        return self

    def __exit__(self, *exception):
        self.servers.__exit__()
        self.prefix.change_registry(remove=[self.root_key])
        self.prefix.clean()
        shutil.rmtree(self.folder, ignore_errors=True)

    def setup(self, version):
        return os.path.join(self.arguments.setups, f"corvanel-update-setup-{version}.exe")

    def install_signed_0_1_0(self):
        result = self.prefix.run(self.setup("0.1.0"), "/S")
        check(result.returncode == 0, f"0.1.0 installs: {result.returncode} {result.stderr!r}")
        executable = self.program.executable
        signed = self.release.signed(executable, PUBLISHER, "corvanel-0.1.0.exe")
        shutil.copy(signed, executable)
        check(osslsigncode_signer(executable, self.certificates.roots[0]) == (True, PUBLISHER),
              "the installed 0.1.0 is signed by the publisher")


def scenario_update(session, arguments):
    prefix, release = session.prefix, session.release
    session.install_signed_0_1_0()
    setup = release.signed(session.setup("0.1.1"), PUBLISHER, "corvanel-setup-0.1.1.exe")
    session.servers.files[SETUP_PATH] = open(setup, "rb").read()
    session.servers.files[session.servers.feed_path] = release.feed(setup)

    found, lines, status = session.program.run("version 0.1.1 is ready and installs when the program closes")
    check(found is not None, f"0.1.0 finds 0.1.1 and keeps it: {lines}")
    check(status == 0, f"closing the window ends 0.1.0 with 0: {status}")
    check(lines[-1:] == ["update: installing version 0.1.1 once the program has ended"],
          f"its setup starts once the window has closed: {lines}")
    waiting = os.path.join(prefix.profile, "Updates", "corvanel-setup-0.1.1.exe")
    check(os.path.exists(waiting) and open(waiting, "rb").read() == open(setup, "rb").read(),
          "the verified setup waits in the profile")

    deadline = time.time() + 60
    while installed_version(prefix) != "0.1.1" and time.time() < deadline:
        time.sleep(0.5)
    check(installed_version(prefix) == "0.1.1", f"the setup replaced the program: {installed_version(prefix)}")
    values = prefix.registry_values(UNINSTALL_KEY) or {}
    check(values.get("DisplayVersion") == "0.1.1", f"the entry says 0.1.1: {values.get('DisplayVersion')}")

    found, lines, status = session.program.run("version 0.1.1 is not newer than the installed 0.1.1")
    check(found is not None and "update: version 0.1.1 is installed" in lines,
          f"the next start is 0.1.1, and says the update is installed: {lines}")
    check(status == 0, f"and ends with 0: {status}")
    check(not os.path.exists(waiting), "the setup that installed is cleared away")


def refusal_cases(session):
    """(what, set up the servers, the line) for each refusal, the setup
    signed by the publisher unless a case says otherwise."""
    release, servers = session.release, session.servers
    good = release.signed(session.setup("0.1.1"), PUBLISHER, "good-setup.exe")
    setup_url = servers.url(SETUP_PATH)

    def serving(feed, setup=good, mode="file"):
        def arrange():
            servers.feed_mode = mode
            servers.redirects.clear()
            # The feed first: it may sign the setup it names.
            servers.files[servers.feed_path] = feed() if callable(feed) else feed
            servers.files[SETUP_PATH] = open(setup, "rb").read()
        return arrange

    def redirected():
        arrange = serving(lambda: release.feed(good))
        arrange()
        servers.redirects[SETUP_PATH] = setup_url.replace("https://", "http://")

    size = os.path.getsize(good)
    return [
        ("no feed", lambda: servers.files.pop(servers.feed_path, None),
         r"cannot fetch the feed: the server answered the download with status 404"),
        ("another key", serving(lambda: release.feed(good, key=release.other_key)),
         r"the manifest is not signed with the update key"),
        ("a version not newer", serving(lambda: release.feed(good, version="0.1.0")),
         r"version 0.1.0 is not newer than the installed 0.1.0"),
        ("an expired manifest", serving(lambda: release.feed(good, expires=int(time.time()) - 60)),
         r"the manifest expired \d+ seconds ago"),
        ("a size that does not match", serving(lambda: release.feed(good, size=size + 1)),
         rf"the setup program of 0.1.1 is {size} bytes, not the manifest's {size + 1}"),
        ("a hash that does not match", serving(lambda: release.feed(good, digest=True)),
         r"the setup program of 0.1.1 does not have the manifest's SHA-256"),
        ("a setup signed by someone else",
         serving(lambda: release.feed(release.signed(good, "Someone Else", "other-setup.exe")),
                 setup=os.path.join(release.folder, "other-setup.exe")),
         r"the setup program of 0.1.1 is refused: it is signed by Someone Else, not by Corvanel"),
        ("an unsigned setup",
         serving(lambda: release.feed(release.signed(session.setup("0.1.1"), None, "unsigned-setup.exe")),
                 setup=os.path.join(release.folder, "unsigned-setup.exe")),
         r"the setup program of 0.1.1 is refused: it is not signed, and the running program is signed by Corvanel"),
        ("a redirect to http", redirected, r"cannot download the setup program of 0.1.1: .*"),
        ("a manifest over the size cap",
         serving(lambda: release.feed(good, extra=["--minimum-version", "0.0.1-" + "x" * 70000])),
         r"cannot fetch the feed: the file is larger than 64 KiB"),
    ]


def scenario_refusals(session, arguments):
    prefix = session.prefix
    session.install_signed_0_1_0()
    installed = hashlib.sha256(open(session.program.executable, "rb").read()).hexdigest()
    # A first run makes the profile; each refusal after it must leave it so.
    session.servers.files.pop(session.servers.feed_path, None)
    session.program.run(r"cannot fetch the feed: .*")
    before = profile_snapshot(prefix)
    for what, arrange, line in refusal_cases(session):
        arrange()
        found, lines, status = session.program.run(line)
        check(found is not None and len(lines) == 1, f"{what}: one line, {line!r}: {lines}")
        check(status == 0, f"{what}: the program ends with 0: {status} {session.program.last_output[-6:]}")
        now = hashlib.sha256(open(session.program.executable, "rb").read()).hexdigest()
        check(now == installed and installed_version(prefix) == "0.1.0", f"{what}: 0.1.0 stays installed")
        check(profile_snapshot(prefix) == before, f"{what}: the profile is as it was")

    # A setup that passes every check but does not install: the next start
    # finds it still waiting, removes it, and the profile is as it was.
    stand_in = session.release.signed(arguments.fake_other_program, PUBLISHER, "failing-setup.exe")
    session.servers.files[SETUP_PATH] = open(stand_in, "rb").read()
    session.servers.files[session.servers.feed_path] = session.release.feed(stand_in)
    found, lines, status = session.program.run("version 0.1.1 is ready and installs when the program closes")
    check(found is not None and status == 0, f"a setup that will fail is kept: {lines} {status}")
    time.sleep(2)
    session.servers.files.pop(session.servers.feed_path, None)
    found, lines, status = session.program.run(r"cannot fetch the feed: .*")
    check("update: version 0.1.1 was not installed; its setup program is removed" in lines,
          f"a setup that failed is removed at the next start: {lines}")
    check(installed_version(prefix) == "0.1.0", "0.1.0 stays installed")
    check(profile_snapshot(prefix) == before, "and the profile is as it was")


def scenario_waits(session, arguments):
    """The test programs give a download 6 seconds and each wait 3: a
    trickle is cut at the first, silence at the second, and the window
    closes at once either way."""
    session.install_signed_0_1_0()
    for mode, line in (("trickle", r"cannot fetch the feed: the download took longer than 6 seconds"),
                       ("silent", r"cannot fetch the feed: cannot reach localhost: error \d+.*")):
        session.servers.feed_mode = mode
        session.servers.files.pop(session.servers.feed_path, None)
        found, lines, status = session.program.run(line, timeout=30)
        check(found is not None, f"a feed that is {mode}: {lines}")
        check(status == 0 and installed_version(session.prefix) == "0.1.0", f"{mode}: 0.1.0 stays, ends with 0")
        # A check under way when the window closes is not waited for.
        session.servers.feed_mode = mode
        started = time.time()
        found, lines, status = session.program.run(r"$^", timeout=4)
        check(status == 0 and time.time() - started < 12,
              f"{mode}: closed during the check, it ends at once: {status} {time.time() - started:.1f} s")


def osslsigncode_signer(path, root):
    """Whether osslsigncode finds the signature good under the root (its
    folder, with its revocation list), and the signer's common name."""
    verified = subprocess.run(["osslsigncode", "verify", "-CAfile", os.path.join(root, "root.pem"),
                               "-CRLfile", os.path.join(root, "list.pem"), "-in", path], capture_output=True,
                              text=True)
    match = re.search(r"Subject: .*?CN=([^,/\n]+)", verified.stdout)
    return verified.returncode == 0 and "Signature verification: ok" in verified.stdout, match and match.group(1)


def scenario_signing(session, arguments):
    """The build's signing: cmake/sign.sh on the program and the runtime
    step, and the setup program made as the build makes it with its signing
    command, which signs the setup and the uninstaller inside it; each read
    back by osslsigncode, the uninstaller once setup has written it."""
    folder = session.folder
    certificate, key = session.release.signer(PUBLISHER)
    password = hashlib.sha256(os.urandom(16)).hexdigest()
    pfx = os.path.join(folder, "signing.pfx")
    subprocess.run(["openssl", "pkcs12", "-export", "-in", certificate, "-inkey", key, "-out", pfx,
                    "-passout", "env:CORVANEL_SIGNING_PASSWORD"], check=True, capture_output=True,
                   env=dict(os.environ, CORVANEL_SIGNING_PASSWORD=password))
    environment = dict(os.environ, CORVANEL_SIGNING_PFX=pfx, CORVANEL_SIGNING_PASSWORD=password)
    environment.pop("CORVANEL_TIMESTAMP_URL", None)
    root = session.certificates.roots[0]

    for name, program in (("corvanel.exe", arguments.executable), ("the runtime step", arguments.runtime_setup)):
        copy = os.path.join(folder, os.path.basename(program))
        shutil.copy(program, copy)
        check(osslsigncode_signer(copy, root)[0] is False, f"{name} is not signed by the build without a certificate")
        signed = subprocess.run([arguments.sign, copy], env=environment, capture_output=True, text=True)
        check(signed.returncode == 0, f"{name} is signed: {signed.stderr!r}")
        check(osslsigncode_signer(copy, root) == (True, PUBLISHER), f"{name} reads back signed by the publisher")
    without = subprocess.run([arguments.sign, copy], env=dict(os.environ, CORVANEL_SIGNING_PFX=pfx),
                             capture_output=True, text=True)
    check(without.returncode != 0 and "CORVANEL_SIGNING_PASSWORD" in without.stderr,
          f"without the password in the environment nothing is signed: {without.stderr!r}")

    setup = os.path.join(folder, "corvanel-setup.exe")
    definitions = open(arguments.setup_arguments).read().split()
    made = subprocess.run(["makensis", "-V2", "-NOCD", *definitions, f"-DSIGN_COMMAND={arguments.sign}",
                           f"-DOUTPUT={setup}", os.path.join(os.path.dirname(__file__), "../../installer/corvanel.nsi")],
                          env=environment, capture_output=True, text=True)
    check(made.returncode == 0, f"the setup program is made and signed: {made.stdout[-400:]!r}")
    check(osslsigncode_signer(setup, root) == (True, PUBLISHER), "the setup program reads back signed")
    installed = session.prefix.run(setup, "/S")
    check(installed.returncode == 0, f"the signed setup installs: {installed.returncode}")
    uninstaller = os.path.join(session.prefix.install_folder, "uninstall.exe")
    check(osslsigncode_signer(uninstaller, root) == (True, PUBLISHER), "the uninstaller it wrote reads back signed")
    check(osslsigncode_signer(os.path.join(session.prefix.install_folder, "corvanel.exe"), root)[0] is False,
          "the program inside is the build's (signed by the build when it signs)")


SCENARIOS = {"update": scenario_update, "refusals": scenario_refusals, "waits": scenario_waits,
             "signing": scenario_signing}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("scenario", choices=sorted(SCENARIOS))
    for option in ("--wine-run", "--prefix", "--setups", "--feed-url", "--update-key", "--make-feed", "--sign",
                   "--setup-arguments", "--executable", "--runtime-setup", "--test-root", "--fake-runtime-installer",
                   "--fake-other-program"):
        parser.add_argument(option, required=True)
    arguments = parser.parse_args()
    with Session(arguments) as session:
        SCENARIOS[arguments.scenario](session, arguments)
    finish()


if __name__ == "__main__":
    main()
