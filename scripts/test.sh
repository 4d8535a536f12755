#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test of the Linux build.
# The Windows build (cross-compiled, run under Wine) has its own command,
# scripts/test-windows.sh, until its image decoding has a Windows build of
# its PNG library.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
cmake --preset debug
cmake --build --preset debug
ctest --preset debug --output-on-failure -j2 --timeout 300
