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
  # The Windows build: cross-compiler, resources, Wine, and what its tests
  # read and drive the executable with.
  g++-mingw-w64-x86-64-posix wine64 icoutils python3-pefile
  openbox xdotool wmctrl x11-utils dpkg-dev
  # The fuzz targets (libFuzzer).
  clang libclang-rt-14-dev
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
export DEBIAN_FRONTEND=noninteractive
updated=0

# The Windows build compiles simdjson and the Brotli decoder from Debian's
# source packages (apt-get source), which needs the source index.
sources_list=/etc/apt/sources.list.d/corvanel-sources.sources
if [ ! -f "$sources_list" ]; then
  printf '%s\n' 'Types: deb-src' 'URIs: http://deb.debian.org/debian' 'Suites: bookworm' \
    'Components: main' 'Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg' |
    "${sudo_cmd[@]}" tee "$sources_list" >/dev/null
fi
if ! apt-cache showsrc simdjson 2>/dev/null | grep -q '^Package: simdjson'; then
  "${sudo_cmd[@]}" apt-get update -q
  updated=1
fi

if [ ${#missing[@]} -gt 0 ]; then
  [ $updated = 1 ] || "${sudo_cmd[@]}" apt-get update -q
  "${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
