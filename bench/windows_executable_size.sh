#!/usr/bin/env bash
# The size of the Windows executable once stripped, beside a baseline made in
# the same run: a static hello-window program built with the same compiler
# and flags (what any Win32 program of ours costs before it does anything).
# The aim is under 1.5 MB. Then the largest contributors, from the link map:
# the bytes each object or library member keeps in the executable. Then the
# setup program's size beside what it carries uncompressed (the executable,
# the loader and its runtime step). The size is also given as a table row,
# as scripts/bench.sh collects them.
#   bench/windows_executable_size.sh   (builds the windows preset first)
set -euo pipefail
cd "$(dirname "$0")/.."

cmake --preset windows >/dev/null
cmake --build --preset windows --target corvanel corvanel_setup >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cat >"$work/hello.cpp" <<'CPP'
#include <windows.h>
static LRESULT CALLBACK procedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_DESTROY) PostQuitMessage(0);
  return DefWindowProcW(hwnd, message, wparam, lparam);
}
int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int show) {
  WNDCLASSW window_class{};
  window_class.lpfnWndProc = procedure;
  window_class.hInstance = instance;
  window_class.lpszClassName = L"hello";
  RegisterClassW(&window_class);
  HWND hwnd = CreateWindowW(L"hello", L"hello", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT, 800, 600,
                            nullptr, nullptr, instance, nullptr);
  ShowWindow(hwnd, show);
  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) DispatchMessageW(&message);
  return 0;
}
CPP
x86_64-w64-mingw32-g++-posix -O2 -std=c++20 -static -municode -mwindows -Wl,--stack,0x100000 \
  "$work/hello.cpp" -o "$work/hello.exe"
x86_64-w64-mingw32-strip -o "$work/hello-stripped.exe" "$work/hello.exe"
x86_64-w64-mingw32-strip -o "$work/corvanel-stripped.exe" build/windows/src/corvanel.exe

program=$(stat -c %s "$work/corvanel-stripped.exe")
baseline=$(stat -c %s "$work/hello-stripped.exe")
resources=$(x86_64-w64-mingw32-objdump -h "$work/corvanel-stripped.exe" | awk '$2 == ".rsrc" { print $3 }')
resources=$((16#${resources:-0}))
awk -v p="$program" -v b="$baseline" -v r="${resources:-0}" 'BEGIN {
  printf "stripped corvanel.exe       %9d bytes (%.2f MB; aim: under 1.5 MB)\n", p, p / 1e6
  printf "  of which resources        %9d bytes (icons, version record, manifest)\n", r
  printf "stripped hello window       %9d bytes (baseline)\n", b
  printf "ratio to the baseline       %9.2f\n", p / b
  printf "| stripped corvanel.exe (bare: a static hello-window program) | %.2f MB | %.3f MB | %.2f | ≤ 1.50 MB%s |\n",
         p / 1e6, b / 1e6, p / b, (p > 1.5e6 ? " MISSES AIM" : "")
}'

# Input sections that the link kept (after "Linker script and memory map"),
# debug sections left out, summed by object or archive member.
echo "largest contributors (bytes kept in the executable, from build/windows/src/corvanel.map):"
python3 - build/windows/src/corvanel.map <<'PY'
import collections, re, sys
sizes = collections.Counter()
started, pending = False, None
for line in open(sys.argv[1], errors="replace"):
    if line.startswith("Linker script and memory map"):
        started = True
        continue
    if not started:
        continue
    alone = re.match(r"^ (\.\S+)\s*$", line)
    if alone:
        pending = alone.group(1)
        continue
    entry = re.match(r"^ (\.\S+)?\s+0x[0-9a-f]+\s+0x([0-9a-f]+)\s+(\S.*)$", line)
    section, pending = (entry.group(1) or pending) if entry else None, None
    if not entry or section is None or section.startswith((".debug", ".stab")):
        continue
    source = re.sub(r"^.*/", "", entry.group(3).strip())
    if "(" in source or source.endswith((".obj", ".o")):
        sizes[source] += int(entry.group(2), 16)
for source, size in sizes.most_common(15):
    print(f"  {size:9d}  {source}")
PY

setup=$(stat -c %s build/windows/installer/corvanel-setup.exe)
payload=$(stat -c %s build/windows/src/corvanel.exe build/windows/src/WebView2Loader.dll \
  build/windows/installer/corvanel-webview-setup.exe | awk "{ total += \$1 } END { print total }")
awk -v s="$setup" -v p="$payload" 'BEGIN {
  printf "corvanel-setup.exe          %9d bytes (%.2f MB)\n", s, s / 1e6
  printf "  files it carries          %9d bytes (executable, loader, runtime step)\n", p
  printf "ratio to what it carries    %9.2f\n", s / p
}'
