#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the Linux build's,
# then the Windows build's (cross-compiled, run under Wine).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
cmake --preset debug
cmake --build --preset debug
ctest --preset debug --output-on-failure -j2 --timeout 300

cmake --preset windows
cmake --build --preset windows
# The Wine session (server, display) ends with the tests.
trap 'scripts/wine-run.sh --prefix build/windows/wine --stop' EXIT
ctest --preset windows --output-on-failure -j2 --timeout 300
