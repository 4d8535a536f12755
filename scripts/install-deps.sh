#!/usr/bin/env bash
# Installs everything the build, the tests and the run command need, from
# Debian's packages only. Safe to run again: packages already present are
# skipped, and the package index is refreshed at most once per run.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config git ca-certificates
  libgtest-dev libgmock-dev libbenchmark-dev
  libsimdjson-dev libbrotli-dev libssl-dev zlib1g-dev libpng-dev
  chromium xvfb xauth x11-apps imagemagick
  python3 unicode-data
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -q
  "${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
