#!/usr/bin/env bash
# Two real starts of the executable with one runtime folder and profile, the
# first with its window on a virtual display of this test's own: the second
# ends with 0 at once and the first's window, minimized before, is shown and
# active again; a first that does not answer makes the second end with 101
# and the report; a socket file left by a program that died does not block.
set -u
program="$1"
scratch=$(mktemp -d)
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill -CONT "$pid" 2>/dev/null; kill -KILL "$pid" 2>/dev/null; done
  rm -rf "$scratch"
}
trap cleanup EXIT

mkdir -m 700 "$scratch/runtime"
export XDG_RUNTIME_DIR="$scratch/runtime" XDG_DATA_HOME="$scratch/data"
unset CORVANEL_ENGINE_HEADLESS
socket="$XDG_RUNTIME_DIR/com.corvanel.app.sock"

# The display, with a window manager, so that minimizing and activating mean
# what they mean on a desktop.
exec 5<> "$scratch/display"
Xvfb -displayfd 5 -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
pids+=($!)
disown
for _ in $(seq 1 100); do [ -s "$scratch/display" ] && break; sleep 0.1; done
export DISPLAY=":$(head -n 1 "$scratch/display")"
openbox >/dev/null 2>&1 &
pids+=($!)
disown
sleep 1

engine_of() { pgrep -P "$1" 2>/dev/null | head -n 1; }
visible_windows() { xdotool search --onlyvisible --pid "$1" 2>/dev/null; }

# The first start: its engine's window on the display.
"$program" 2>"$scratch/first.err" &
first=$!
pids+=("$first")
window=
for _ in $(seq 1 300); do
  engine=$(engine_of "$first")
  [ -n "$engine" ] && window=$(visible_windows "$engine" | head -n 1)
  [ -n "$window" ] && break
  sleep 0.1
done
[ -n "$window" ] || { fail "the first start shows no window: $(cat "$scratch/first.err")"; exit "$failures"; }
[ -S "$socket" ] || fail "the first start holds no socket at $socket"
# Let the web view finish its set-up before the window is touched.
sleep 4

xdotool windowminimize --sync "$window"
visible_windows "$engine" | grep -qx "$window" && fail "the window could not be minimized for the test"

started=$(date +%s%N)
timeout 20 "$program" 2>"$scratch/second.err"
status=$?
took_ms=$((($(date +%s%N) - started) / 1000000))
[ "$status" -eq 0 ] || fail "the second start ended with $status: $(cat "$scratch/second.err")"
[ -s "$scratch/second.err" ] && fail "the second start wrote: $(cat "$scratch/second.err")"
[ "$took_ms" -lt 3000 ] || fail "the second start took ${took_ms} ms"

restored=
for _ in $(seq 1 50); do
  if visible_windows "$engine" | grep -qx "$window" && [ "$(xdotool getactivewindow 2>/dev/null)" = "$window" ]; then
    restored=yes; break
  fi
  sleep 0.1
done
[ -n "$restored" ] || fail "the first start's window was not restored and activated"

# A start with another data folder but the same runtime folder hands over
# too, and makes no profile of its own.
XDG_DATA_HOME="$scratch/other-data" timeout 20 "$program" 2>"$scratch/third.err"
status=$?
[ "$status" -eq 0 ] || fail "the third start ended with $status: $(cat "$scratch/third.err")"
[ -e "$scratch/other-data" ] && fail "the third start touched its profile: $(find "$scratch/other-data")"

# A first start that does not answer (stopped) is left alone.
kill -STOP "$first"
started=$(date +%s%N)
timeout 30 "$program" 2>"$scratch/unanswered.err"
status=$?
took_ms=$((($(date +%s%N) - started) / 1000000))
kill -CONT "$first"
[ "$status" -eq 101 ] || fail "the start that got no answer ended with $status"
[ "$took_ms" -ge 4500 ] && [ "$took_ms" -lt 10000 ] || fail "the start that got no answer took ${took_ms} ms"
grep -q "^thread 'main' stopped with a fatal error at src/instance_handover.cpp:[0-9]*:$" "$scratch/unanswered.err" &&
  grep -qx "the program is running already but did not answer within 5 seconds; it was left as it is" \
    "$scratch/unanswered.err" || fail "unexpected report: $(cat "$scratch/unanswered.err")"
kill -0 "$first" 2>/dev/null || fail "the first start did not survive"

# The first ends normally when its engine goes, and takes its socket along.
kill -TERM "$engine"
timeout 30 tail --pid="$first" -f /dev/null
wait "$first"; status=$?
[ "$status" -eq 0 ] || fail "the first start ended with $status: $(cat "$scratch/first.err")"
[ -e "$socket" ] && fail "the socket outlived its program"

# A socket file that nobody listens on, as a program that died leaves it,
# is taken over: this start gets its own engine.
python3 -c 'import socket, sys; socket.socket(socket.AF_UNIX).bind(sys.argv[1])' "$socket"
[ -S "$socket" ] || fail "no stale socket was made"
CORVANEL_ENGINE_HEADLESS=1 "$program" 2>"$scratch/stale.err" &
after_crash=$!
pids+=("$after_crash")
engine=
for _ in $(seq 1 150); do
  engine=$(engine_of "$after_crash")
  [ -n "$engine" ] && break
  kill -0 "$after_crash" 2>/dev/null || break
  sleep 0.1
done
[ -n "$engine" ] || fail "the start after a crash did not start: $(cat "$scratch/stale.err")"
timeout 20 "$program" 2>"$scratch/after-stale.err"
status=$?
[ "$status" -eq 0 ] || fail "the start after the taken-over one ended with $status: $(cat "$scratch/after-stale.err")"
[ -n "$engine" ] && kill -TERM "$engine"
timeout 30 tail --pid="$after_crash" -f /dev/null

[ "$failures" -eq 0 ] && echo "single instance: ok"
exit "$failures"
