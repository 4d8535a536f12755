#!/usr/bin/env bash
# Installs what is missing, builds the program and starts it. Arguments go to
# CMake (scripts/run.sh -DCORVANEL_API_HOST=<host>). A build without a real
# API host opens the built-in welcome page instead of the remote application.
# With a display it opens the window there; without one it starts a virtual
# display, greets someone through the welcome page as a user would (or lets
# the remote application settle), saves a screenshot and says where.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
cmake --preset release "$@"

cache=build/release/CMakeCache.txt
api_host=$(sed -n 's/^CORVANEL_API_HOST:[A-Z]*=//p' "$cache")
chosen_start=no
for argument in "$@"; do
  case "$argument" in -DCORVANEL_START_WITH_WELCOME_PAGE[=:]*) chosen_start=yes ;; esac
done
if [ "$chosen_start" = no ]; then
  # The placeholder lives under a domain reserved for examples, which never
  # resolves: its build would only ever show the engine's error page.
  case "$api_host" in
    "" | *.example | *.invalid) welcome=ON ;;
    *) welcome=OFF ;;
  esac
  cmake --preset release -DCORVANEL_START_WITH_WELCOME_PAGE="$welcome" >/dev/null
fi
# The run command needs the program only, not the tests and benchmarks.
cmake --build --preset release --target corvanel

start_on_welcome=$(sed -n 's/^CORVANEL_START_WITH_WELCOME_PAGE:[A-Z]*=//p' "$cache")
case "$start_on_welcome" in
  ON | TRUE | 1 | YES | Y | on | true | yes)
    start_on_welcome=yes
    echo "No real API host set (CORVANEL_API_HOST=$api_host): the window shows the built-in welcome page; scripts/run.sh -DCORVANEL_API_HOST=<host> shows the application."
    ;;
  *) start_on_welcome=no ;;
esac

program=build/release/src/corvanel
if [ -n "${DISPLAY:-}" ]; then
  exec "$program"
fi

mkdir -p artifacts
screenshot="$PWD/artifacts/screenshot.png"
# Chromium takes 2 to 6 s to show its first page on a busy machine.
settle_seconds="${CORVANEL_SCREENSHOT_AFTER:-12}"
xvfb-run --auto-servernum --server-args="-screen 0 1280x800x24" bash -c '
  program=$1 settle=$2 screenshot=$3 welcome=$4
  "$program" & pid=$!
  sleep "$settle"
  if [ "$welcome" = yes ]; then
    # As a user would: focus the window, move to the name field (after the
    # three logo links), type a name, move to the button and press it.
    window=$(timeout 20 xdotool search --sync --onlyvisible --name "App" | head -n 1 || true)
    if [ -n "$window" ]; then
      xdotool windowfocus --sync "$window" || true
      xdotool key --delay 150 Tab Tab Tab Tab
      xdotool type --delay 80 "new user"
      xdotool key --delay 150 Tab Return
      sleep 2
    else
      echo "The welcome page did not appear; the screenshot shows what did." >&2
    fi
  fi
  import -window root "$screenshot" || true
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
' _ "$program" "$settle_seconds" "$screenshot" "$start_on_welcome"
echo "No display here: the window ran under a virtual display; its screenshot is at $screenshot"
