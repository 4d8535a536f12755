#!/usr/bin/env bash
# The Windows build's run command: installs what is missing, builds
# corvanel.exe (arguments go to CMake, as with scripts/run.sh:
# scripts/run-windows.sh -DCORVANEL_API_HOST=<host>) and runs it under Wine
# with the engine-backed web-view runtime of the tests in place of
# Microsoft's, so that the engine is Debian's Chromium, reached through the
# relay. With a display the window opens there until it is closed; without
# one it runs on a virtual display, greets someone through the welcome page
# as a user would (or lets the remote application settle), saves a
# screenshot of the Wine desktop and says where.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh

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

# A tree of its own, so that the run's settings never reach the test tree.
tree=build/windows-run
cmake --preset windows -B "$tree" "${settings[@]}" "$@"
cmake --build "$tree" -j 6 --target corvanel corvanel_engine_runtime corvanel_engine_relay_build

start_on_welcome=$(sed -n 's/^CORVANEL_START_WITH_WELCOME_PAGE:[A-Z]*=//p' "$tree/CMakeCache.txt")
case "$start_on_welcome" in
  ON | TRUE | 1 | YES | Y | on | true | yes) start_on_welcome=yes ;;
  *) start_on_welcome=no ;;
esac
if [ "$start_on_welcome" = yes ] && [ "$api_host" = "$placeholder" ]; then
  echo "No API host given: the window shows the built-in welcome page; scripts/run-windows.sh -DCORVANEL_API_HOST=<host> shows the application."
fi

# The program as installed: corvanel.exe with a loader beside it, here the
# engine-backed runtime's.
program_folder=$tree/engine-run
mkdir -p "$program_folder"
cp "$tree/src/corvanel.exe" "$program_folder/corvanel.exe"
cp "$tree/tests/windows/engine_runtime/WebView2Loader.dll" "$program_folder/WebView2Loader.dll"
relay=$tree/engine-relay/corvanel_engine_relay
prefix=$tree/wine

if [ -n "${DISPLAY:-}" ]; then
  # The session's own display, not the tests' virtual one; no time limit.
  export WINEPREFIX
  WINEPREFIX=$(realpath -m "$prefix")
  export WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
  wine=$(command -v wine64 || echo /usr/lib/wine/wine64)
  exec "$relay" -- "$wine" "$program_folder/corvanel.exe"
fi

mkdir -p artifacts
screenshot="$PWD/artifacts/screenshot-windows.png"
settle_seconds="${CORVANEL_SCREENSHOT_AFTER:-20}"
display=$(scripts/wine-run.sh --prefix "$prefix" --display)
trap 'scripts/wine-run.sh --prefix "$prefix" --stop' EXIT
CORVANEL_WINE_TIMEOUT=$((settle_seconds + 60)) \
  "$relay" -- scripts/wine-run.sh --prefix "$prefix" "$program_folder/corvanel.exe" &
pid=$!
sleep "$settle_seconds"
if [ "$start_on_welcome" = yes ]; then
  # As a user would: click the page's heading, move to the name field (after
  # the three logo links), type a name, move to the button and press it.
  window=$(DISPLAY=$display timeout 20 xdotool search --sync --onlyvisible --name "^(App|Corvanel)$" | head -n 1 || true)
  if [ -n "$window" ]; then
    DISPLAY=$display xdotool windowactivate --sync "$window" || DISPLAY=$display xdotool windowfocus "$window" || true
    DISPLAY=$display xdotool mousemove --window "$window" 400 110 click 1
    sleep 1
    DISPLAY=$display xdotool key --delay 150 Tab Tab Tab Tab
    DISPLAY=$display xdotool type --delay 80 "new user"
    DISPLAY=$display xdotool key --delay 150 Tab Return
    sleep 3
  else
    echo "The welcome page's window did not appear; the screenshot shows what did." >&2
  fi
fi
DISPLAY=$display import -window root "$screenshot" || true
kill "$pid" 2>/dev/null || true
wait "$pid" 2>/dev/null || true
echo "No display here: corvanel.exe ran under Wine on a virtual display; its screenshot is at $screenshot"
