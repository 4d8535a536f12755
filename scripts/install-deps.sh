#!/usr/bin/env bash
# Installs everything the build, the tests and the run command need: Debian's
# packages, and Microsoft's WebView2 SDK (a NuGet package) for the Windows
# build. Safe to run again: what is present is skipped, and the package index
# is refreshed at most once per run.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
  build-essential cmake ninja-build pkg-config git ca-certificates
  libgtest-dev libgmock-dev libbenchmark-dev
  libsimdjson-dev libbrotli-dev libssl-dev zlib1g-dev libpng-dev
  chromium xvfb xauth x11-apps imagemagick
  python3 unicode-data
  # The Windows build: cross-compiler, resources, Wine, and what its tests
  # read and drive the executable with.
  g++-mingw-w64-x86-64-posix wine64 icoutils python3-pefile
  # The setup program (makensis), and the signed stand-ins its tests make.
  nsis openssl osslsigncode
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
# source packages (apt-get source), which needs the source index. Its line is
# copied from the machine's own Debian package source (address, suite,
# components, key), so the sources come from where the packages do.
debian_source_stanza() {
  local file
  # The deb822 form: the stanza of the main suite (not -updates or -security).
  for file in /etc/apt/sources.list.d/*.sources; do
    [ -f "$file" ] || continue
    awk -v RS= '/(^|\n)Types:[^\n]*deb([ \t\n]|$)/ && /(^|\n)Suites:[ \t]*[a-z]+([ \t\n]|$)/' "$file" |
      awk -v RS= 'NR == 1 {
        n = split($0, lines, "\n")
        for (i = 1; i <= n; i++) {
          if (lines[i] ~ /^Types:/) print "Types: deb-src"
          else if (lines[i] ~ /^Suites:/) { split(lines[i], words, /[ \t]+/); print "Suites: " words[2] }
          else if (lines[i] !~ /^#/) print lines[i]
        }
        found = 1
      } END { exit !found }' && return 0
  done
  # The one-line form: "deb [options] address suite components".
  for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -f "$file" ] || continue
    awk '$1 == "deb" && $0 !~ /security/ {
      i = 2; options = ""
      if ($2 ~ /^\[/) { while ($i !~ /\]$/) { options = options " " $i; i++ } options = options " " $i; i++ }
      if ($(i + 1) ~ /-/) next
      line = "deb-src" options
      for (; i <= NF; i++) line = line " " $i
      print line; found = 1; exit
    } END { exit !found }' "$file" && return 0
  done
  return 1
}

if ! ls /etc/apt/sources.list.d/corvanel-sources.* >/dev/null 2>&1; then
  if stanza=$(debian_source_stanza); then
    case $stanza in
      deb-src*) target=/etc/apt/sources.list.d/corvanel-sources.list ;;
      *) target=/etc/apt/sources.list.d/corvanel-sources.sources ;;
    esac
    printf '%s\n' "$stanza" | "${sudo_cmd[@]}" tee "$target" >/dev/null
  else
    echo "install-deps: no Debian package source found in /etc/apt (needed to add its source-package line)" >&2
    exit 1
  fi
fi
if ! apt-cache showsrc simdjson 2>/dev/null | grep -q '^Package: simdjson'; then
  "${sudo_cmd[@]}" apt-get update -q
  updated=1
fi

if [ ${#missing[@]} -gt 0 ]; then
  [ $updated = 1 ] || "${sudo_cmd[@]}" apt-get update -q
  "${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# Microsoft's WebView2 SDK for the Windows build, restored by package name
# with the .NET SDK's own client (its package sources are the machine's) into
# build/packages, where CMake looks for it (CORVANEL_WEBVIEW2_SDK_DIR names
# another copy).
sdk_project=cmake/webview2-sdk.csproj
sdk_version=$(sed -n 's/.*Include="Microsoft.Web.WebView2" Version="\[\([^]]*\)\]".*/\1/p' "$sdk_project")
sdk_packages=build/packages
if [ ! -f "$sdk_packages/microsoft.web.webview2/$sdk_version/build/native/include/WebView2.h" ]; then
  if ! command -v dotnet >/dev/null; then
    echo "install-deps: the Windows build needs the .NET SDK's 'dotnet' to restore Microsoft.Web.WebView2 $sdk_version" >&2
    exit 1
  fi
  DOTNET_CLI_TELEMETRY_OPTOUT=1 DOTNET_NOLOGO=1 DOTNET_SKIP_FIRST_TIME_EXPERIENCE=1 \
    dotnet restore "$sdk_project" --packages "$sdk_packages" \
    -p:MSBuildProjectExtensionsPath="$PWD/$sdk_packages/obj/"
fi
