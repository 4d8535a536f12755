#!/usr/bin/env bash
# Runs the real executable (engine without a display) and checks its exit
# statuses: 0 when the engine it drives goes away, 101 with one clear report
# when the engine cannot be started, and no engine process left behind.
set -u
program="$1"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
# A runtime folder of its own: a program the user runs meanwhile would take
# these starts over.
mkdir -m 700 "$scratch/runtime"
export CORVANEL_ENGINE_HEADLESS=1 XDG_DATA_HOME="$scratch/data" XDG_RUNTIME_DIR="$scratch/runtime"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

engine_children() { pgrep -P "$1" 2>/dev/null; }

# A normal end: the engine (the window) goes away, the loop ends with 0.
"$program" 2>"$scratch/normal.err" &
pid=$!
for _ in $(seq 1 100); do
  engine=$(engine_children "$pid" | head -n 1)
  [ -n "$engine" ] && break
  sleep 0.1
done
if [ -z "${engine:-}" ]; then
  fail "no engine process started"; kill "$pid" 2>/dev/null
else
  # Let the web view finish its set-up (a renderer runs the page) before the
  # engine goes away; killing it earlier is a start-up failure instead.
  for _ in $(seq 1 300); do
    pgrep -f -- "--type=renderer" >/dev/null && pgrep -P "$engine" >/dev/null && break
    sleep 0.1
  done
  sleep 5
  kill -TERM "$engine"
fi
timeout 30 tail --pid="$pid" -f /dev/null
wait "$pid"; status=$?
[ "$status" -eq 0 ] || fail "normal end exited with $status: $(cat "$scratch/normal.err")"
[ -d "$scratch/data/com.corvanel.app" ] || fail "the user-data folder was not created"

# A start-up failure: no engine where the loader override points.
WEBVIEW2_BROWSER_EXECUTABLE_FOLDER="$scratch/no-engine-here" timeout 60 "$program" 2>"$scratch/failed.err" &
pid=$!
wait "$pid"; status=$?
[ "$status" -eq 101 ] || fail "failed start-up exited with $status"
grep -q '^Failed to setup app: runtime error: failed to create webview: ' "$scratch/failed.err" ||
  fail "unexpected report: $(cat "$scratch/failed.err")"
[ -z "$(engine_children "$pid")" ] || fail "an engine process was left behind"

[ "$failures" -eq 0 ] && echo "exit statuses: ok"
exit "$failures"
