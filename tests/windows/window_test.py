#!/usr/bin/python3
"""Window tests of the Windows build, under Wine in a virtual X display with
a window manager, driven from outside as a user would: xdotool resizes and
moves the window, wmctrl asks the window manager to close it.

Usage: window_test.py SCENARIO --wine-run WRAPPER --prefix WINEPREFIX
                      --probe PROBE.exe --executable corvanel.exe
"""

import argparse
import os
import queue
import re
import shutil
import signal
import subprocess
import tempfile
import threading
import time

from checks import check, finish


class Display:
    """The Wine session's X display (scripts/wine-run.sh brings it up, with a
    window manager), for looking at and acting on windows from outside."""

    def __init__(self, wine_run):
        self.name = subprocess.run(wine_run + ["--display"], capture_output=True, text=True,
                                   check=True, timeout=300).stdout.strip()
        self.environment = dict(os.environ, DISPLAY=self.name)

    def run(self, command):
        result = subprocess.run(command, env=self.environment, capture_output=True, text=True, timeout=30)
        return result.stdout

    def windows_named(self, title):
        return self.run(["xdotool", "search", "--name", f"^{re.escape(title)}$"]).split()


class Program:
    """A Windows program under Wine whose standard output is read line by line."""

    def __init__(self, display, command):
        # A session of its own, so that ending it ends Wine's process too.
        self.process = subprocess.Popen(command, env=display.environment, stdin=subprocess.PIPE,
                                        stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                                        start_new_session=True)
        self.lines = queue.Queue()
        self.seen = []
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for line in self.process.stdout:
            self.lines.put(line.rstrip("\n"))
        self.lines.put(None)

    def expect(self, pattern, timeout=20):
        """The first line from now on that matches, or None."""
        deadline = time.time() + timeout
        while True:
            left = deadline - time.time()
            if left <= 0:
                return None
            try:
                line = self.lines.get(timeout=left)
            except queue.Empty:
                return None
            if line is None:
                self.lines.put(None)
                return None
            self.seen.append(line)
            if re.fullmatch(pattern, line):
                return line

    def ask(self, query, pattern):
        """Sends a query line; the answer (or an error line) that follows."""
        self.process.stdin.write(query + "\n")
        self.process.stdin.flush()
        answer = self.expect(f"(?:{pattern})|error .*")
        return re.fullmatch(pattern, answer) if answer else None

    def saw_since(self, mark, pattern, timeout=20):
        """Whether a line matching has come since len(self.seen) was mark,
        waiting for it if not yet."""
        if any(re.fullmatch(pattern, line) for line in self.seen[mark:]):
            return True
        return self.expect(pattern, timeout) is not None

    def quiet_for(self, pattern, seconds):
        """True when no matching line arrives within the time."""
        return self.expect(pattern, timeout=seconds) is None

    def finish(self, timeout=20):
        try:
            return self.process.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            os.killpg(self.process.pid, signal.SIGKILL)
            self.process.wait()
            return None


def wait_for_window(display, title, timeout=20):
    deadline = time.time() + timeout
    while time.time() < deadline:
        windows = display.windows_named(title)
        if windows:
            return windows[0]
        time.sleep(0.1)
    return None


STATE = (r"state title=(?P<title>.*) inner=(?P<inner>-?\d+,-?\d+),(?P<inner_size>\d+,\d+)"
         r" outer=(?P<outer>-?\d+,-?\d+),(?P<outer_size>\d+,\d+) scale=(?P<scale>[\d.]+)"
         r" maximized=(?P<maximized>[01]) minimized=(?P<minimized>[01]) fullscreen=(?P<fullscreen>[01])"
         r" (?P<flags>.*)")


def check_queries(display, probe, window):
    """The seam's queries read the real window, monitors and pointer."""
    state = probe.ask("state", STATE)
    check(state is not None, "the window's state can be read")
    if state is None:
        return
    check(state["title"] == "Corvanel" and state["inner_size"] == "800,600", f"title and client size: {state[0]}")
    outer_x, outer_y = map(int, state["outer"].split(","))
    inner_x, inner_y = map(int, state["inner"].split(","))
    outer_w, outer_h = map(int, state["outer_size"].split(","))
    check(outer_x <= inner_x and outer_y < inner_y and outer_w >= 800 and outer_h > 600 and
          inner_x + 800 <= outer_x + outer_w and inner_y + 600 <= outer_y + outer_h,
          f"the outer frame holds the client area: {state[0]}")
    # The window was made centred on the 1280 by 1024 screen (openbox keeps
    # no part of it for itself).
    check(abs(2 * outer_x + outer_w - 1280) <= 1 and abs(2 * outer_y + outer_h - 1024) <= 1,
          f"the window is centred: {state[0]}")
    check(state["maximized"] == "0" and state["minimized"] == "0" and state["fullscreen"] == "0" and
          state["flags"] == "decorated=1 resizable=1 maximizable=1 minimizable=1 closable=1 visible=1 enabled=1 on-top=0",
          f"the configuration's flags: {state[0]}")
    check(probe.ask("bounds", r"webview-at 0,0,800,600") is not None, "the web view fills the client area")
    check(probe.ask("state elsewhere", r"error window elsewhere not found") is not None, "an unknown window is an error")
    check(probe.ask("bounds elsewhere", r"error web view elsewhere not found") is not None,
          "an unknown web view is an error")

    monitor = probe.ask("monitors", r"monitor name=\S+ at=0,0,1280,1024 work=0,0,\d+,\d+ scale=1 primary=1 current=1")
    check(monitor is not None, f"the display is the one primary monitor the window is on: {probe.seen[-1:]}")
    check(probe.expect(r"monitors \d+") == "monitors 1", "one monitor")

    # Wine learns of the pointer's motion a little after the X server does.
    display.run(["xdotool", "mousemove", "300", "200"])
    deadline = time.time() + 20
    pointer = None
    while time.time() < deadline:
        pointer = probe.ask("cursor", r"cursor -?\d+ -?\d+")
        if pointer is None or pointer[0] == "cursor 300 200":
            break
        time.sleep(0.2)
    check(pointer is not None and pointer[0] == "cursor 300 200", f"the pointer's place on the screen: {probe.seen[-1:]}")


def check_maximize_toggle(display, probe, window):
    """toggle_maximize maximizes a normal window and restores a maximized one."""
    before = probe.ask("state", STATE)
    mark = len(probe.seen)
    check(probe.ask("toggle", r"toggled") is not None, "the toggle is done")
    # The system resizes the window within the call or soon after it.
    check(probe.saw_since(mark, r"resized main (?!640 480)\d+ \d+"), "maximizing resizes the window")
    maximized = probe.ask("state", STATE)
    check(maximized is not None and maximized["maximized"] == "1", f"the window is maximized: {probe.seen[-1:]}")
    mark = len(probe.seen)
    check(probe.ask("toggle", r"toggled") is not None, "the second toggle is done")
    check(probe.saw_since(mark, r"resized main 640 480"), "restoring gives the size back")
    # On a loaded machine the window manager may still be applying the
    # maximized size when the restore arrives; it settles within moments.
    deadline = time.time() + 5
    restored = probe.ask("state", STATE)
    while (restored is not None and before is not None and restored["inner_size"] != before["inner_size"]
           and time.time() < deadline):
        time.sleep(0.2)
        restored = probe.ask("state", STATE)
    check(restored is not None and restored["maximized"] == "0" and before is not None and
          restored["inner_size"] == before["inner_size"], f"the window is restored: {probe.seen[-1:]}")


def scenario_window(display, arguments):
    """Title, client size, icon; the state, monitor, pointer and web-view
    queries; outside resize and move reach the host and the queries; the
    maximize toggle; an X close request goes through the close-request
    handler and can be kept."""
    probe = Program(display, arguments.wine_run + [arguments.probe])
    created = probe.expect(r"created main client \d+ \d+ .*|create_\w+ failed: .*", timeout=60)
    check(created == "created main client 800 600 small-icon", f"main window with an 800x600 client and its icon: {created}")
    window = wait_for_window(display, "Corvanel")
    check(window is not None, "an X window titled Corvanel")
    if window is None:
        probe.finish(1)
        return
    geometry = display.run(["xdotool", "getwindowgeometry", window])
    check("Geometry: 800x600" in geometry, f"the X window's client area is 800x600: {geometry!r}")
    icon = display.run(["xprop", "-id", window, "_NET_WM_ICON"])
    check("16 x 16" in icon, "the window manager sees the 16 by 16 icon")
    check_queries(display, probe, window)

    display.run(["xdotool", "windowsize", window, "640", "480"])
    check(probe.expect(r"resized main 640 480") is not None, "an outside resize arrives as resized 640 480")
    check(probe.expect(r"webview-bounds 640 480") is not None or
          "webview-bounds 640 480" in probe.seen, "the web view follows the client size")
    display.run(["xdotool", "windowmove", window, "200", "150"])
    check(probe.expect(r"moved main -?\d+ -?\d+") is not None, "an outside move arrives as moved")
    moved = probe.ask("state", STATE)
    check(moved is not None and moved["inner"] == "200,150" and moved["inner_size"] == "640,480",
          f"the state follows the outside move and resize: {probe.seen[-1:]}")
    check_maximize_toggle(display, probe, window)

    display.run(["wmctrl", "-i", "-c", window])
    check(probe.expect(r"close-requested main kept") is not None, "the first close request reaches the handler")
    check(probe.quiet_for(r"destroyed main", 2), "a kept close request leaves the window alive")
    check(display.windows_named("Corvanel") != [], "the window is still shown")

    display.run(["wmctrl", "-i", "-c", window])
    check(probe.expect(r"close-requested main allowed") is not None, "the second close request reaches the handler")
    check(probe.expect(r"destroyed main") is not None, "an allowed close destroys the window")
    status = probe.finish()
    check(status == 0, f"the loop ends with status 0 once the window is gone: {status}")


def scenario_no_runtime(display, arguments):
    """The executable as a whole on a machine without the web-view runtime,
    through the real loader beside it: the failure chain on standard error,
    status 101, no window left."""
    program = Program(display, arguments.wine_run + [arguments.executable])
    status = program.finish(timeout=60)
    errors = program.process.stderr.read()
    check(status == 101, f"exit status 101: {status}")
    lines = [line for line in errors.splitlines() if line.strip()]
    check(len(lines) == 2 and lines[0].startswith("thread 'main' stopped with a fatal error at "),
          f"a fatal-error report of the main thread: {errors!r}")
    chain = "Failed to setup app: runtime error: failed to create webview: WebView2 error: "
    check(len(lines) == 2 and lines[1].startswith(chain) and lines[1].endswith(" (0x80070002)"),
          f"the no-runtime chain with the file-not-found HRESULT: {errors!r}")
    check(display.windows_named("Corvanel") == [], "no window is left")


def scenario_close_rule(display, arguments):
    """An X close request goes through the host's close-request rule: kept
    while the page listens for it at the window, the event reaching the page;
    let through once the listener is gone."""
    probe = Program(display, arguments.wine_run + [arguments.host_probe])
    check(probe.expect(r"listening", timeout=60) is not None, "a page listener for the close request")
    window = wait_for_window(display, "Corvanel")
    check(window is not None, "the main window titled Corvanel")
    if window is None:
        probe.finish(1)
        return
    display.run(["wmctrl", "-i", "-c", window])
    check(probe.expect(r"page got close-requested") is not None, "the close-requested event reaches the page")
    check(probe.quiet_for(r"loop ended .*", 2), "the window stays open")
    check(display.windows_named("Corvanel") != [], "the window is still shown")
    display.run(["wmctrl", "-i", "-c", window])
    check(probe.expect(r"loop ended 0") is not None, "without a listener the close goes through; the loop ends with 0")
    check(probe.finish() == 0, "the probe ends with status 0")


def installed_copy(arguments, with_runtime):
    """The executable alone in a folder of its own, or with the recording
    runtime beside it in the loader's place."""
    folder = tempfile.mkdtemp(prefix="corvanel-install-")
    shutil.copy(arguments.executable, folder)
    if with_runtime:
        shutil.copy(arguments.recording_runtime, os.path.join(folder, "WebView2Loader.dll"))
    return folder, os.path.join(folder, os.path.basename(arguments.executable))


LOADER_MISSING = ("Failed to setup app: runtime error: failed to create webview: the WebView2 loader library "
                  "WebView2Loader.dll could not be loaded from the program's folder: ")


def scenario_missing_loader(display, arguments):
    """Without the loader beside it the executable says so, even when the
    current folder holds a library of that name: the loader is looked for in
    the program's own folder and the system's only."""
    folder, executable = installed_copy(arguments, with_runtime=False)
    elsewhere = os.path.dirname(arguments.recording_runtime)
    check(os.path.exists(os.path.join(elsewhere, "WebView2Loader.dll")), "the current folder has a loader")
    program = subprocess.Popen(arguments.wine_run + [executable], env=display.environment, cwd=elsewhere,
                               stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, start_new_session=True)
    _, errors = program.communicate(timeout=60)
    check(program.returncode == 101, f"exit status 101: {program.returncode}")
    lines = [line for line in errors.splitlines() if line.strip()]
    check(len(lines) == 2 and lines[1].startswith(LOADER_MISSING) and lines[1].endswith("(os error 126)"),
          f"the missing-loader chain: {errors!r}")
    check(display.windows_named("Corvanel") == [], "no window is left")
    shutil.rmtree(folder)


def scenario_failure_box(display, arguments):
    """Started with no standard error, as the file manager starts it, the
    executable also shows its start-up failure in a message box."""
    folder, executable = installed_copy(arguments, with_runtime=False)
    windows_path = "Z:" + executable.replace("/", "\\")
    launcher = Program(display, arguments.wine_run + [arguments.launcher, windows_path])
    check(launcher.expect(r"started", timeout=60) is not None, "the launcher starts the executable")
    # The main window comes and goes first; the box is the one that stays.
    # A window seen while the main one is still being made can look like the
    # box, so the box is any visible window of that title that is not the
    # main window's size, and it is closed again until the executable ends.
    def boxes():
        found = display.run(["xdotool", "search", "--onlyvisible", "--name", "^Corvanel$"]).split()
        return [w for w in found
                if "Geometry: 800x600" not in display.run(["xdotool", "getwindowgeometry", w])]

    deadline = time.time() + 30
    while not boxes() and time.time() < deadline:
        time.sleep(0.2)
    check(boxes() != [], "a message box titled Corvanel")
    check(launcher.quiet_for(r"exit .*", 1), "the executable waits for the box")
    ended = None
    deadline = time.time() + 40
    while ended is None and time.time() < deadline:
        for box in boxes():
            display.run(["wmctrl", "-i", "-c", box])
        ended = launcher.expect(r"exit .*", timeout=3)
    check(ended == "exit 101", f"once the box is closed the executable ends with 101: {ended}")
    launcher.finish()
    shutil.rmtree(folder)


def scenario_recording_runtime(display, arguments):
    """The executable as a whole on a runtime: with the recording runtime in
    the loader's place, the main window opens, its web view navigates to the
    application, and closing the window closes the web view and ends with 0."""
    folder, executable = installed_copy(arguments, with_runtime=True)
    log = os.path.join(folder, "calls.log")
    program, window = start_with_runtime(display, arguments, executable, log)
    check(window is not None, "the main window titled Corvanel")
    calls = open(log).read().splitlines() if os.path.exists(log) else []
    navigations = [call for call in calls if call.startswith("WebView::Navigate ")]
    check(len(navigations) == 1 and navigations[0].startswith("WebView::Navigate https://")
          and navigations[0].endswith("/app/index.html"), f"one navigation to the application: {navigations}")
    if window is not None:
        display.run(["wmctrl", "-i", "-c", window])
    try:
        status = program.wait(timeout=30)
    except subprocess.TimeoutExpired:
        # Wine's process outlives the wrapper's: end it by its path.
        subprocess.run(["pkill", "-KILL", "-f", executable])
        os.killpg(program.pid, signal.SIGKILL)
        status = None
    check(status == 0, f"closing the window ends the program with 0: {status} {program.stderr.read()!r}")
    calls = open(log).read().splitlines() if os.path.exists(log) else []
    check(calls[-1:] == ["Controller::Close"], f"the web view is closed last: {calls[-3:]}")
    shutil.rmtree(folder)


def windows_processes_of(executable):
    """The Linux ids of the Wine processes that run this copy of the
    executable (its folder is the test's own, so the path names them)."""
    found = subprocess.run(["pgrep", "-f", executable], capture_output=True, text=True).stdout.split()
    return [int(pid) for pid in found]


def signal_program(executable, signal_number):
    for pid in windows_processes_of(executable):
        os.kill(pid, signal_number)


def start_with_runtime(display, arguments, executable, log):
    """Starts a copy with the recording runtime; its new main window once its
    web view is visible, or None."""
    earlier = set(display.windows_named("Corvanel"))
    environment = dict(display.environment, CORVANEL_RECORDING_RUNTIME_LOG=log)
    program = subprocess.Popen(arguments.wine_run + [executable], env=environment, stdout=subprocess.DEVNULL,
                               stderr=subprocess.PIPE, text=True, start_new_session=True)
    window = None
    deadline = time.time() + 60
    while window is None and time.time() < deadline:
        window = next((w for w in display.windows_named("Corvanel") if w not in earlier), None)
        time.sleep(0.1)
    while window is not None and time.time() < deadline:
        if os.path.exists(log) and "Controller::put_IsVisible 1" in open(log).read().splitlines():
            break
        time.sleep(0.2)
    return program, window


def later_start(display, arguments, executable):
    """Starts the executable again and waits for its end: status, stderr,
    seconds taken."""
    started = time.time()
    later = subprocess.run(arguments.wine_run + [executable], env=display.environment, capture_output=True,
                           text=True, timeout=60)
    return later.returncode, later.stderr, time.time() - started


def shown_and_active(display, window):
    deadline = time.time() + 10
    while time.time() < deadline:
        visible = display.run(["xdotool", "search", "--onlyvisible", "--name", "^Corvanel$"]).split()
        if window in visible and display.run(["xdotool", "getactivewindow"]).strip() == window:
            return True
        time.sleep(0.1)
    return False


def scenario_single_instance(display, arguments):
    """Two real starts of the executable for one user: the second hands over
    and ends with 0, and the first's minimized window comes back in front; a
    first that does not answer is left alone, the second ending with 101; a
    first that was killed leaves no lock behind."""
    folder, executable = installed_copy(arguments, with_runtime=True)
    log = os.path.join(folder, "calls.log")
    first, window = start_with_runtime(display, arguments, executable, log)
    check(window is not None, "the first start's main window")
    if window is None:
        signal_program(executable, signal.SIGKILL)
        return
    display.run(["xdotool", "windowminimize", "--sync", window])
    visible = display.run(["xdotool", "search", "--onlyvisible", "--name", "^Corvanel$"]).split()
    check(window not in visible, "the window is minimized for the test")

    status, errors, took = later_start(display, arguments, executable)
    check(status == 0 and errors.strip() == "", f"the second start ends with 0 and says nothing: {status} {errors!r}")
    check(took < 10, f"the second start ends at once: {took:.1f} s")
    check(shown_and_active(display, window), "the first start's window is restored and in front")
    check(len(display.windows_named("Corvanel")) == 1, "the second start made no window")

    signal_program(executable, signal.SIGSTOP)
    status, errors, took = later_start(display, arguments, executable)
    signal_program(executable, signal.SIGCONT)
    lines = [line for line in errors.splitlines() if line.strip()]
    check(status == 101 and len(lines) == 2 and
          re.fullmatch(r"thread 'main' stopped with a fatal error at src/instance_handover\.cpp:\d+:", lines[0]) and
          lines[1] == "the program is running already but did not answer within 5 seconds; it was left as it is",
          f"a start that gets no answer ends with 101 and the report: {status} {errors!r}")
    check(4.5 <= took < 20, f"it waits 5 seconds for the answer: {took:.1f} s")
    check(first.poll() is None, "the first start is left alone")

    # Killed, as a crash ends it: the system releases its mutex.
    signal_program(executable, signal.SIGKILL)
    first.wait(timeout=30)
    deadline = time.time() + 20
    while display.windows_named("Corvanel") and time.time() < deadline:
        time.sleep(0.2)
    os.remove(log)
    after, window = start_with_runtime(display, arguments, executable, log)
    check(window is not None, "a start after the first was killed shows its own window")
    if window is not None:
        display.run(["wmctrl", "-i", "-c", window])
    try:
        status = after.wait(timeout=30)
    except subprocess.TimeoutExpired:
        signal_program(executable, signal.SIGKILL)
        status = None
    check(status == 0, f"and ends with 0 when closed: {status}")
    shutil.rmtree(folder)


SCENARIOS = {"single-instance": scenario_single_instance, "window": scenario_window, "close-rule": scenario_close_rule, "no-runtime": scenario_no_runtime,
             "missing-loader": scenario_missing_loader, "failure-box": scenario_failure_box,
             "recording-runtime": scenario_recording_runtime}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("scenario", choices=sorted(SCENARIOS))
    parser.add_argument("--wine-run", required=True)
    parser.add_argument("--prefix", required=True)
    parser.add_argument("--probe", required=True)
    parser.add_argument("--host-probe", required=True)
    parser.add_argument("--executable", required=True)
    parser.add_argument("--recording-runtime", required=True)
    parser.add_argument("--launcher", required=True)
    arguments = parser.parse_args()
    arguments.wine_run = [arguments.wine_run, "--prefix", arguments.prefix]
    SCENARIOS[arguments.scenario](Display(arguments.wine_run), arguments)
    finish()


if __name__ == "__main__":
    main()
