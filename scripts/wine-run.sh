#!/usr/bin/env bash
# Runs a Windows program under Wine for the tests:
#   wine-run.sh --prefix DIR PROGRAM [ARGS...]   run it (under a timeout); a
#                                                crash never ends with 0
#   wine-run.sh --prefix DIR --display           print the session's X display
#   wine-run.sh --prefix DIR --stop              end the session
# The prefix is made on first use, with Wine's chatter, its menu builder, its
# Mono and Gecko installers and its crash dialog off (a crash dialog would
# wait forever for a click). A session is one persistent wineserver (a tenth
# of a second a run instead of seconds) with its own virtual X display and
# window manager: Wine's desktop process binds the whole session to one
# display, so every program of the session shares it. The session ends by
# itself a minute after its last program, taking its display along.
set -euo pipefail

if [ "${1:-}" != --prefix ] || [ $# -lt 3 ]; then
  echo "usage: $0 --prefix DIR (PROGRAM [ARGS...] | --display | --stop)" >&2
  exit 2
fi
export WINEPREFIX
WINEPREFIX=$(realpath -m "$2")
shift 2

wine=$(command -v wine64 || true)
[ -n "$wine" ] || wine=/usr/lib/wine/wine64
wineserver=$(command -v wineserver || true)
[ -n "$wineserver" ] || wineserver=/usr/lib/wine/wineserver

export WINEARCH=win64
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"

if [ "$1" = --stop ]; then
  [ -d "$WINEPREFIX" ] && "$wineserver" -k 2>/dev/null || true
  exit 0
fi

display_file="$WINEPREFIX.display"

# The running wineserver of the prefix: the one whose working folder is the
# prefix's server folder (named after the prefix's device and inode).
server_pid() {
  local dev ino pid
  read -r dev ino < <(stat -c '%d %i' "$WINEPREFIX")
  local folder
  folder=$(printf 'server-%x-%x' "$dev" "$ino")
  for pid in $(pgrep -x wineserver64 || true) $(pgrep -x wineserver || true); do
    case "$(readlink "/proc/$pid/cwd" 2>/dev/null)" in
      */"$folder") echo "$pid"; return 0 ;;
    esac
  done
  return 1
}

# Xvfb on a free display number and openbox on it; both end when the
# session's wineserver does.
start_display() {
  rm -f "$display_file" "$display_file.new"
  setsid Xvfb -displayfd 5 -screen 0 1280x1024x24 -nolisten tcp \
    5>"$display_file.new" </dev/null >/dev/null 2>&1 9>&- &
  local xvfb=$!
  for _ in $(seq 200); do
    [ -s "$display_file.new" ] && break
    sleep 0.05
  done
  local display=":$(tr -d '[:space:]' <"$display_file.new")"
  rm -f "$display_file.new"
  DISPLAY=$display setsid openbox --sm-disable </dev/null >/dev/null 2>&1 9>&- &
  local window_manager=$!
  local server
  server=$(server_pid) || server=
  setsid bash -c "while kill -0 '$server' 2>/dev/null; do sleep 1; done; kill $window_manager $xvfb" \
    </dev/null >/dev/null 2>&1 9>&- &
  echo "$display" >"$display_file"
}

# Wine's helper processes (services, device manager, desktop) outlive the
# commands that start them: they must not hold the lock, nor the caller's
# output pipes (a test harness waiting for end of output would wait for
# them), so they are started here, detached, before the program runs.
quietly() { timeout 300 "$@" </dev/null >/dev/null 2>&1 9>&-; }

mkdir -p "$WINEPREFIX"
(
  flock 9
  # A new prefix is made in a session of its own, without a display, and is
  # ready only once that session has ended: the first session of a prefix
  # goes on setting it up after wineboot returns, and the shell does not
  # start programs (a file manager window) until it is done.
  if [ ! -f "$WINEPREFIX/.corvanel-ready" ]; then
    "$wineserver" -k </dev/null >/dev/null 2>&1 9>&- || true
    (
      unset DISPLAY
      quietly "$wine" wineboot -i
      quietly "$wine" reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f
      quietly "$wineserver" -w
    )
    touch "$WINEPREFIX/.corvanel-ready"
  fi
  if "$wineserver" -p60 </dev/null >/dev/null 2>&1 9>&- || [ ! -s "$display_file" ]; then
    start_display
    export DISPLAY
    DISPLAY=$(cat "$display_file")
    quietly "$wine" wineboot
  fi
) 9>"$WINEPREFIX.lock"

DISPLAY=$(cat "$display_file")
export DISPLAY
if [ "$1" = --display ]; then
  echo "$DISPLAY"
  exit 0
fi
# Wine hands its standard error stream down to every process a program
# starts (a file manager window that the shell opens, say), and those may
# outlive the program: a caller waiting for the end of that stream would wait
# for them. So the program's standard error goes through a file, passed on
# once the program has ended.
errors=$(mktemp "${TMPDIR:-/tmp}/wine-run-errors.XXXXXX")
trap 'cat "$errors" >&2; rm -f "$errors"' EXIT
status=0
timeout --kill-after=5 "${CORVANEL_WINE_TIMEOUT:-120}" "$wine" "$@" 2>"$errors" || status=$?
# A program that crashes is ended by Wine's debugger (the crash dialog being
# off), and its status is then the exception's code or, as often, 0: which
# one depends on whether the debugger or the program gets to end it first.
# Wine's own line about the crash decides instead, so a crash never passes.
if [ "$status" -eq 0 ] && grep -q '^wine: Unhandled .*starting debugger' "$errors"; then
  echo "wine-run.sh: $1 crashed (Wine reported status 0)" >>"$errors"
  status=70
fi
exit "$status"
