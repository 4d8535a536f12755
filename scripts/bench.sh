#!/usr/bin/env bash
# Builds the release tree and runs every benchmark, then prints one table of
# their rows: path, host, bare, the ratio host/bare as a median with its
# lowest and highest, and the aim ("MISSES AIM" where the host's median is
# above it). Each benchmark alternates its host and bare paths in one run.
#   scripts/bench.sh            # every benchmark
#   scripts/bench.sh dispatch   # those whose name contains a word
# The engine benchmarks (bridge, engine_layer, event_delivery) need Chromium
# and take minutes; without it they say so and are skipped. Two more rows
# come from scripts: the program's resident memory (bench/host_memory.sh,
# word "memory") and the Windows executable's size
# (bench/windows_executable_size.sh, word "size"; it cross-builds the
# Windows tree, and is skipped where the cross-compiler is missing).
set -euo pipefail
cd "$(dirname "$0")/.."

cmake --preset release >/dev/null
nice cmake --build --preset release -j 2 >/dev/null

rows=$(mktemp)
trap 'rm -f "$rows"' EXIT
for bench in build/release/bench/*_bench; do
  name=$(basename "$bench")
  if [ $# -gt 0 ]; then
    wanted=0
    for word in "$@"; do [[ $name == *"$word"* ]] && wanted=1; done
    [ $wanted = 1 ] || continue
  fi
  echo "-- $name" >&2
  # Rows go to the table; everything else a benchmark says goes to stderr.
  "$bench" | tee /dev/stderr | grep '^| ' | grep -v '^| path |' | grep -v '^| --- |' >>"$rows" || true
done

wanted() {
  [ $# -eq 1 ] && return 0
  local name=$1 word
  shift
  for word in "$@"; do [[ $name == *"$word"* ]] && return 0; done
  return 1
}
if wanted memory "$@"; then
  echo "-- host_memory" >&2
  bench/host_memory.sh | tee /dev/stderr | grep '^| ' >>"$rows" || true
fi
if wanted size "$@"; then
  echo "-- windows_executable_size" >&2
  if command -v x86_64-w64-mingw32-g++-posix >/dev/null; then
    bench/windows_executable_size.sh | tee /dev/stderr | grep '^| ' >>"$rows" || true
  else
    echo "skipped: no MinGW-w64 cross-compiler" >&2
  fi
fi

echo
echo "Machine: $(nproc) processors, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ //'), load $(cut -d' ' -f1-3 /proc/loadavg)"
echo
echo "| path | host | bare | ratio host/bare (lowest–highest) | aim |"
echo "| --- | --- | --- | --- | --- |"
cat "$rows"
