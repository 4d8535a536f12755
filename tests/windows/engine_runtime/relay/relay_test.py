#!/usr/bin/python3
"""The engine relay on its own, on Linux: the secret, the engine it starts,
messages both ways, its control messages, and that no engine outlives a
client, the program or the relay.

Usage: relay_test.py --relay corvanel_engine_relay [unittest arguments]

Each test starts the relay around a stand-in program that writes the relay's
address to a file and waits for its standard input to close; the test
itself is the client, so it can hold a connection while the program ends.
"""

import argparse
import json
import os
import signal
import socket
import subprocess
import sys
import tempfile
import time
import unittest

RELAY = None

# The stand-in program: tells where the relay listens, then waits.
PROGRAM = ("import os, sys\n"
           "with open(sys.argv[1] + '.new', 'w') as f: f.write(os.environ['CORVANEL_ENGINE_RELAY'])\n"
           "os.rename(sys.argv[1] + '.new', sys.argv[1])\n"
           "sys.stdin.read()\n"
           "sys.exit(int(sys.argv[2]))\n")


def wait_until(condition, timeout=15.0):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if condition():
            return True
        time.sleep(0.05)
    return condition()


def processes_using(folder):
    """Every process whose command line names the folder (the browser and its
    helpers all carry --user-data-dir)."""
    found = []
    for name in os.listdir("/proc"):
        if not name.isdigit():
            continue
        try:
            with open(f"/proc/{name}/cmdline", "rb") as f:
                arguments = f.read().split(b"\0")
            with open(f"/proc/{name}/stat") as f:
                state = f.read().rsplit(")", 1)[1].split()[0]
        except OSError:
            continue
        if state != "Z" and any(folder.encode() in argument for argument in arguments):
            found.append(int(name))
    return found


class Client:
    """One connection to the relay, speaking its framing (relay_protocol.h)."""

    def __init__(self, address):
        host, port, self.secret = address.split(":", 2)
        self.socket = socket.create_connection((host, int(port)), timeout=20)
        self.buffer = b""
        self.next_id = 1

    def send(self, message):
        self.socket.sendall(message.encode() + b"\0")

    def receive(self):
        """The next message, or None when the relay closed the connection."""
        while b"\0" not in self.buffer:
            got = self.socket.recv(1 << 16)
            if not got:
                return None
            self.buffer += got
        message, self.buffer = self.buffer.split(b"\0", 1)
        return message.decode()

    def receive_control(self):
        """The next control message, skipping the engine's own messages."""
        while True:
            message = self.receive()
            if message is None or not message.startswith("{"):
                return message

    def launch(self, folder, arguments=""):
        self.send(self.secret)
        self.send(json.dumps({"userDataFolder": folder, "arguments": arguments, "language": "en-US"}))
        answer = self.receive()
        verb, _, pid = answer.partition(" ")
        if verb != "started":
            raise AssertionError(f"the relay answered {answer!r}")
        return int(pid)

    def call(self, method, params=None, session=None):
        """A command and its reply; events on the way are dropped."""
        call_id = self.next_id
        self.next_id += 1
        command = {"id": call_id, "method": method, "params": params or {}}
        if session:
            command["sessionId"] = session
        self.send(json.dumps(command))
        while True:
            message = self.receive()
            if message is None:
                raise AssertionError(f"connection closed before the reply to {method}")
            if message.startswith("{") and json.loads(message).get("id") == call_id:
                return json.loads(message)

    def close(self):
        self.socket.close()


class RelayTest(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="relay-test-")
        self.profile = os.path.join(self.folder, "profile")
        self.clients = []
        self.start_relay()

    def tearDown(self):
        self.end_relay()

    def start_relay(self):
        address_file = os.path.join(self.folder, "address")
        if os.path.exists(address_file):
            os.remove(address_file)
        self.log = os.path.join(self.folder, "relay.log")
        self.relay = subprocess.Popen([RELAY, "--log", self.log, "--", sys.executable, "-c", PROGRAM,
                                       address_file, "7"], stdin=subprocess.PIPE)
        self.assertTrue(wait_until(lambda: os.path.exists(address_file)), "the program never got an address")
        with open(address_file) as f:
            self.address = f.read()

    def end_relay(self):
        for client in self.clients:
            client.close()
        self.clients = []
        if self.relay.poll() is None:
            try:
                self.end_program()
            except subprocess.TimeoutExpired:
                self.relay.kill()
                self.relay.wait()
        leftovers = processes_using(self.profile)
        for pid in leftovers:
            os.kill(pid, signal.SIGKILL)
        self.assertEqual(leftovers, [], "engine processes outlived the relay")

    def connect(self):
        client = Client(self.address)
        self.clients.append(client)
        return client

    def end_program(self):
        """Lets the stand-in program end by itself; the relay's status."""
        if not self.relay.stdin.closed:
            self.relay.stdin.close()
        return self.relay.wait(timeout=30)

    def test_the_address_names_a_loopback_port_and_a_long_secret(self):
        host, port, secret = self.address.split(":", 2)
        self.assertEqual(host, "127.0.0.1")
        self.assertGreater(int(port), 0)
        self.assertGreaterEqual(len(secret), 32)
        self.assertEqual(self.end_program(), 7, "the relay ends with the program's status")

    def test_a_connection_without_the_secret_is_closed_at_once(self):
        secret = self.address.split(":", 2)[2]
        for wrong in ["not the secret", secret[:-1] + ("0" if secret[-1] != "0" else "1"), ""]:
            with self.subTest(wrong=wrong):
                client = self.connect()
                client.send(wrong)
                client.send(json.dumps({"userDataFolder": self.profile}))
                self.assertIsNone(client.receive())
        self.assertEqual(processes_using(self.profile), [])

    def test_a_bad_launch_request_fails_with_a_reason(self):
        client = self.connect()
        client.send(client.secret)
        client.send(json.dumps({"userDataFolder": "relative/folder"}))
        answer = client.receive()
        self.assertTrue(answer.startswith("failed "), answer)
        self.assertIsNone(client.receive())

    def test_the_engine_answers_and_ends_when_its_client_goes(self):
        client = self.connect()
        browser = client.launch(self.profile, "--remote-debugging-port=9222 --lang=xx")
        self.assertIn(browser, processes_using(self.profile))
        with open(f"/proc/{browser}/cmdline", "rb") as f:
            arguments = f.read().split(b"\0")
        self.assertIn(b"--headless=new", arguments)
        self.assertIn(b"--remote-debugging-pipe", arguments)
        self.assertFalse(any(a.startswith(b"--remote-debugging-port") for a in arguments),
                         "the engine layer's refused arguments stay refused")
        version = client.call("Browser.getVersion")
        self.assertIn("Chrome", version["result"]["product"])
        # A large message both ways, whole.
        text = "x" * (8 << 20)
        target = client.call("Target.createTarget", {"url": "about:blank"})["result"]["targetId"]
        session = client.call("Target.attachToTarget", {"targetId": target, "flatten": True})["result"]["sessionId"]
        echoed = client.call("Runtime.evaluate", {"expression": f"'{text}'.length + ':' + '{text}'"}, session)
        self.assertEqual(echoed["result"]["result"]["value"], f"{len(text)}:{text}")
        client.close()
        self.assertTrue(wait_until(lambda: processes_using(self.profile) == []), "the engine outlived its client")
        self.assertEqual(self.end_program(), 7)

    def test_kill_reaches_the_engine_and_nothing_else(self):
        client = self.connect()
        browser = client.launch(self.profile)
        target = client.call("Target.createTarget", {"url": "about:blank"})["result"]["targetId"]
        client.call("Target.attachToTarget", {"targetId": target, "flatten": True})
        client.send("renderers")
        answer = client.receive_control().split(" ")
        self.assertEqual(answer[0], "renderers")
        renderers = [int(pid) for pid in answer[1:]]
        self.assertGreaterEqual(len(renderers), 1)
        for renderer in renderers:
            with open(f"/proc/{renderer}/cmdline", "rb") as f:
                # The zygote's children name themselves in one line, with spaces.
                self.assertIn(b"--type=renderer", f.read().replace(b"\0", b" ").split())
        for outsider in [os.getpid(), self.relay.pid, 1, 0, "nonsense"]:
            with self.subTest(outsider=outsider):
                client.send(f"kill {outsider}")
                self.assertTrue(client.receive_control().startswith(f"refused {outsider} "))
        client.send(f"kill {renderers[0]}")
        self.assertEqual(client.receive_control(), f"killed {renderers[0]}")
        self.assertTrue(wait_until(lambda: renderers[0] not in processes_using(self.profile)))
        self.assertEqual(client.call("Browser.getVersion")["id"], client.next_id - 1, "the browser lives on")
        client.send(f"kill {browser}")
        self.assertEqual(client.receive_control(), f"killed {browser}")
        self.assertEqual(client.receive_control(), "ended signal Killed")
        self.assertIsNone(client.receive())

    def test_an_engine_that_exits_by_itself_is_reported(self):
        client = self.connect()
        client.launch(self.profile)
        client.send(json.dumps({"id": 1, "method": "Browser.close", "params": {}}))
        self.assertEqual(client.receive_control(), "ended exit status 0")
        self.assertIsNone(client.receive())

    def test_a_killed_program_leaves_no_engine_even_with_its_connection_open(self):
        first, second = self.connect(), self.connect()
        first.launch(self.profile)
        second.launch(self.profile + "-second")
        os.kill(self.program_pid(), signal.SIGKILL)
        self.assertEqual(self.relay.wait(timeout=30), 128 + signal.SIGKILL)
        self.assertEqual(processes_using(self.profile), [])

    def test_the_relay_ended_by_a_signal_ends_its_engines_and_its_program(self):
        for ending in [signal.SIGTERM, signal.SIGINT, signal.SIGHUP]:
            with self.subTest(ending=ending):
                if self.relay.poll() is not None:
                    self.start_relay()
                client = self.connect()
                client.launch(self.profile)
                program = self.program_pid()
                self.relay.send_signal(ending)
                self.assertEqual(self.relay.wait(timeout=30), 128 + ending)
                self.assertEqual(processes_using(self.profile), [])
                self.assertFalse(os.path.exists(f"/proc/{program}"), "the program outlived the relay")

    def test_a_folder_serves_one_engine_at_a_time(self):
        first = self.connect()
        first_browser = first.launch(self.profile)
        first.call("Browser.getVersion")
        # Gone from our side, its engine still ending: the next engine of the
        # folder starts once it has ended, instead of finding the profile
        # locked by it.
        first.close()
        second = self.connect()
        second_browser = second.launch(self.profile)
        self.assertFalse(os.path.exists(f"/proc/{first_browser}"), "two engines shared the folder")
        self.assertIn("Chrome", second.call("Browser.getVersion")["result"]["product"])
        self.assertIn(second_browser, processes_using(self.profile))

    def program_pid(self):
        """The stand-in program: the relay's child that is not an engine."""
        with open(f"/proc/{self.relay.pid}/task/{self.relay.pid}/children") as f:
            for pid in f.read().split():
                with open(f"/proc/{pid}/cmdline", "rb") as command:
                    if sys.executable.encode() in command.read().split(b"\0")[0]:
                        return int(pid)
        raise AssertionError("the relay's program was not found")


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--relay", required=True)
    arguments, rest = parser.parse_known_args()
    RELAY = arguments.relay
    unittest.main(argv=[sys.argv[0]] + rest)
