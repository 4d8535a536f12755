#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test:
#   asan     every unit and end-to-end test, under the address (with leak
#            checks) and undefined-behaviour sanitizers;
#   tsan     the concurrency tests under the thread sanitizer;
#   fuzz     a short pass of every fuzz target from its committed corpus;
#   windows  the Windows cross-build and its tests under Wine.
#
#   scripts/test.sh [stage...]   # default: asan tsan fuzz windows
#   scripts/test.sh debug        # the plain debug build and every test: the
#                                # quick run while working
#
# The sanitized tree runs the same tests as a plain debug build, so the
# default does not build that one too. Stops at the first failing stage and
# prints each stage's wall time.
set -euo pipefail
cd "$(dirname "$0")/.."

stages=("$@")
[ ${#stages[@]} -gt 0 ] || stages=(asan tsan fuzz windows)

scripts/install-deps.sh

timings=()
report() {
  [ ${#timings[@]} -gt 0 ] || return 0
  echo "== stage times"
  printf '%s\n' "${timings[@]}"
}
trap report EXIT

for stage in "${stages[@]}"; do
  started=$SECONDS
  echo "== $stage"
  case $stage in
    debug)
      cmake --preset debug
      cmake --build --preset debug -j2
      ctest --preset debug --output-on-failure -j2 --timeout 300
      ;;
    asan | tsan | fuzz)
      scripts/test-sanitizers.sh "$stage"
      ;;
    windows)
      scripts/test-windows.sh
      ;;
    *)
      echo "unknown stage: $stage (debug, asan, tsan, fuzz, windows)" >&2
      exit 2
      ;;
  esac
  timings+=("$(printf '%-8s %5d s' "$stage" $((SECONDS - started)))")
done
