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

# Each run builds what its arguments say: without an API host, the built-in
# placeholder, which never resolves, so the window shows the welcome page
# rather than a page saying that the application cannot be reached.
placeholder=$(sed -n 's/^set(CORVANEL_API_HOST "\([^"]*\)".*/\1/p' CMakeLists.txt)
api_host=$placeholder
start_chosen=no
for argument in "$@"; do
  case "$argument" in
    -DCORVANEL_API_HOST=* | -DCORVANEL_API_HOST:*=*) api_host=${argument#*=} ;;
    -DCORVANEL_START_WITH_WELCOME_PAGE=* | -DCORVANEL_START_WITH_WELCOME_PAGE:*=*) start_chosen=yes ;;
  esac
done
settings=(-DCORVANEL_API_HOST="$api_host")
if [ "$start_chosen" = no ]; then
  welcome=OFF
  [ "$api_host" = "$placeholder" ] && welcome=ON
  settings+=(-DCORVANEL_START_WITH_WELCOME_PAGE="$welcome")
fi
cmake --preset release "${settings[@]}" "$@"

# The run command needs the program only, not the tests and benchmarks.
cmake --build --preset release --target corvanel

start_on_welcome=$(sed -n 's/^CORVANEL_START_WITH_WELCOME_PAGE:[A-Z]*=//p' build/release/CMakeCache.txt)
case "$start_on_welcome" in
  ON | TRUE | 1 | YES | Y | on | true | yes) start_on_welcome=yes ;;
  *) start_on_welcome=no ;;
esac
if [ "$start_on_welcome" = yes ] && [ "$api_host" = "$placeholder" ]; then
  echo "No API host given: the window shows the built-in welcome page; scripts/run.sh -DCORVANEL_API_HOST=<host> shows the application."
fi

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
