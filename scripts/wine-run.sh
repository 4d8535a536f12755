#!/usr/bin/env bash
# Runs a Windows program under Wine for the tests: wine-run.sh --prefix DIR
# PROGRAM [ARGS...]. The prefix is made on first use; Wine's own chatter,
# its menu builder, its Mono and Gecko installers and its crash dialog are
# off (a crash dialog would wait forever for a click), and every run is
# bounded by a timeout. A persistent wineserver keeps each run at a tenth of a
# second instead of seconds; it ends by itself a minute after the last run,
# or with `wine-run.sh --prefix DIR --stop`.
set -euo pipefail

if [ "${1:-}" != --prefix ] || [ $# -lt 3 ]; then
  echo "usage: $0 --prefix DIR (PROGRAM [ARGS...] | --stop)" >&2
  exit 2
fi
export WINEPREFIX="$2"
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

mkdir -p "$WINEPREFIX"
# The persistent server must not inherit the lock, or it would hold it for
# its whole life.
"$wineserver" -p60 9>&- >/dev/null 2>&1 || true
(
  flock 9
  if [ ! -f "$WINEPREFIX/.corvanel-ready" ]; then
    # wineboot brings up no dialog without a display. Wine's helper
    # processes outlive these commands: they must not inherit the lock.
    env -u DISPLAY timeout 300 "$wine" wineboot -i >/dev/null 2>&1 9>&-
    env -u DISPLAY timeout 60 "$wine" reg add 'HKCU\Software\Wine\WineDbg' \
      /v ShowCrashDialog /t REG_DWORD /d 0 /f >/dev/null 2>&1 9>&-
    touch "$WINEPREFIX/.corvanel-ready"
  fi
) 9>"$WINEPREFIX/../$(basename "$WINEPREFIX").lock"

exec timeout --kill-after=5 "${CORVANEL_WINE_TIMEOUT:-120}" "$wine" "$@"
