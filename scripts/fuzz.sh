#!/usr/bin/env bash
# Builds the libFuzzer targets (in the asan preset's tree, which the sanitized
# tests share) and runs each for a fixed time with a fixed seed, starting from
# its committed seed corpus.
#
#   scripts/fuzz.sh [seconds per target] [target...]
#
# Seconds default to 10; targets default to every fuzz/*_fuzzer.cpp. New
# inputs go to build/asan/corpus/<target>/ (the committed seeds are only
# read); logs and crashing inputs to build/asan/artifacts/. Stops at the
# first target that finds a fault, with its exit status. FUZZ_SEED (default
# 1) and FUZZ_JOBS (parallel builds, default 2) may be set.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-10}
shift || true
seed=${FUZZ_SEED:-1}

if [ $# -gt 0 ]; then
  targets=("$@")
else
  targets=()
  for source in fuzz/*_fuzzer.cpp; do
    targets+=("$(basename "$source" .cpp)")
  done
fi

cmake --preset asan >/dev/null
cmake --build --preset asan -j "${FUZZ_JOBS:-2}" --target "${targets[@]}"

build=build/asan
mkdir -p "$build/artifacts"
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
for target in "${targets[@]}"; do
  mkdir -p "$build/corpus/$target"
  log="$build/artifacts/$target.log"
  echo "== $target: ${seconds}s, seed $seed"
  status=0
  "$build/fuzz/$target" -seed="$seed" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$build/artifacts/$target-" \
    "$build/corpus/$target" "fuzz/corpus/$target" >"$log" 2>&1 || status=$?
  if [ "$status" -ne 0 ]; then
    tail -n 60 "$log" >&2
    echo "$target found a fault (exit $status); log and input in $build/artifacts/" >&2
    exit "$status"
  fi
  grep -E '^(#[0-9]+.*DONE|stat::(number_of_executed_units|peak_rss_mb|new_units_added))' "$log" || true
done
