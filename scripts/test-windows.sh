#!/usr/bin/env bash
# Cross-builds the Windows executable and runs its tests under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
cmake --preset windows
cmake --build --preset windows
# The Wine session (server, display) ends with the tests.
trap 'scripts/wine-run.sh --prefix build/windows/wine --stop' EXIT
ctest --preset windows --output-on-failure -j2 --timeout 300
