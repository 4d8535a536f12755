#!/usr/bin/env bash
# The program's own resident memory (its engine's processes excluded) while
# it shows its page, beside a baseline taken in the same run: the same
# program waiting for an engine that never answers (everything loaded and
# set up, no page). Launches alternate, host then bare, five pairs after a
# warm-up pair; each reading is VmRSS once the program has settled. Prints
# one table row; the aim is under 10 MB.
#   bench/host_memory.sh   (uses build/release/src/corvanel)
set -euo pipefail
cd "$(dirname "$0")/.."

program=build/release/src/corvanel
settle_seconds=${CORVANEL_MEMORY_SETTLE:-8}
pairs=5
[ -x "$program" ] || { echo "host memory: $program is not built" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# An engine that starts and never speaks: the program waits for it.
mkdir -p "$work/silent"
printf '#!/bin/sh\nexec sleep 600\n' >"$work/silent/chromium"
chmod +x "$work/silent/chromium"

# One launch: the resident set in KiB once settled, then the program and
# whatever it started go.
resident_kib() {
  local kind=$1 data="$work/data-$RANDOM"
  local -a environment=(CORVANEL_ENGINE_HEADLESS=1 XDG_DATA_HOME="$data")
  [ "$kind" = bare ] && environment+=(WEBVIEW2_BROWSER_EXECUTABLE_FOLDER="$work/silent")
  env "${environment[@]}" setsid "$program" >/dev/null 2>&1 &
  local pid=$!
  sleep "$settle_seconds"
  local kib
  kib=$(awk '/^VmRSS:/ { print $2 }' "/proc/$pid/status" 2>/dev/null || echo 0)
  kill -TERM -- "-$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  # The engine's processes end with the program's pipe; the profile goes
  # once they have.
  for _ in $(seq 50); do pgrep -s "$pid" >/dev/null || break; sleep 0.1; done
  pkill -KILL -s "$pid" 2>/dev/null || true
  rm -rf "$data" 2>/dev/null || true
  echo "${kib:-0}"
}

resident_kib host >/dev/null
resident_kib bare >/dev/null
hosts=() bares=()
for _ in $(seq "$pairs"); do
  hosts+=("$(resident_kib host)")
  bares+=("$(resident_kib bare)")
done
echo "host readings (KiB): ${hosts[*]}; bare: ${bares[*]}" >&2

python3 - "${hosts[*]}" "${bares[*]}" <<'PY'
import statistics, sys
hosts = [int(x) for x in sys.argv[1].split()]
bares = [int(x) for x in sys.argv[2].split()]
ratios = [h / b if b else float("inf") for h, b in zip(hosts, bares)]
host, bare = statistics.median(hosts), statistics.median(bares)
aim = "≤ 10.0 MB" + (" MISSES AIM" if host * 1024 > 10e6 or 0 in hosts else "")
print(f"| host process resident memory, engine excluded (the program showing its page, headless; "
      f"bare: the same program waiting for a silent engine) | {host * 1024 / 1e6:.1f} MB | {bare * 1024 / 1e6:.1f} MB "
      f"| {statistics.median(ratios):.2f} ({min(ratios):.2f}–{max(ratios):.2f}) | {aim} |")
PY
