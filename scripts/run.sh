#!/usr/bin/env bash
# Installs what is missing, builds the program and starts it. With a display
# it opens the window there; without one it starts a virtual display, lets
# the window settle, saves a screenshot and says where.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
cmake --preset release "$@"
cmake --build --preset release

program=build/release/src/corvanel
if [ -n "${DISPLAY:-}" ]; then
  exec "$program"
fi

mkdir -p artifacts
screenshot="$PWD/artifacts/screenshot.png"
# Chromium takes 2 to 6 s to show its first page on a busy machine.
settle_seconds="${CORVANEL_SCREENSHOT_AFTER:-12}"
xvfb-run --auto-servernum --server-args="-screen 0 1280x800x24" bash -c '
  "$1" & pid=$!
  sleep "$2"
  import -window root "$3" || true
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
' _ "$program" "$settle_seconds" "$screenshot"
echo "No display here: the window ran under a virtual display; its screenshot is at $screenshot"
