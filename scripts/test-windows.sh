#!/usr/bin/env bash
# Cross-builds the Windows executable and runs its tests under Wine. Each
# step says how long it took.
set -euo pipefail
cd "$(dirname "$0")/.."

step() {
  local started=$SECONDS
  "$@"
  echo "-- windows: $* took $((SECONDS - started)) s"
}

step scripts/install-deps.sh
step cmake --preset windows
# The dependencies (built from Debian's sources inside the build tree) and
# the native generators first, so that their share of the time shows.
step cmake --build --preset windows -j 2 --target corvanel_dependencies
step cmake --build --preset windows -j 2
# The Wine session (prefix, server, display) comes up before the tests, so
# that no test's time limit pays for making the prefix; it ends with them.
trap 'scripts/wine-run.sh --prefix build/windows/wine --stop' EXIT
step scripts/wine-run.sh --prefix build/windows/wine --display
step ctest --preset windows --output-on-failure -j2 --timeout 300
