#!/usr/bin/env bash
# The sanitizer runs of the Linux build, one after the other:
#   1. asan: every unit and end-to-end test under the address (with leak
#      checks) and undefined-behaviour sanitizers, in one clang tree that also
#      builds the libFuzzer targets; before the tests, clang-tidy checks the
#      sources the branch changed (scripts/tidy.sh);
#   2. tsan: the concurrency tests (ctest label `threads`) under the thread
#      sanitizer, building only their two binaries;
#   3. fuzz: every fuzz target for a short time (FUZZ_SECONDS, default 15)
#      with a fixed seed from its committed corpus, in the asan tree.
#
#   scripts/test-sanitizers.sh [stage...]    # stages: asan tsan fuzz (default all)
#
# Prints the wall time of each step; stops at the first failure. Builds use
# two jobs (SANITIZER_JOBS).
set -euo pipefail
cd "$(dirname "$0")/.."

stages=("$@")
[ ${#stages[@]} -gt 0 ] || stages=(asan tsan fuzz)
jobs=${SANITIZER_JOBS:-2}

scripts/install-deps.sh

# The sanitizers' options (leak checks on, any undefined behaviour fatal) are
# set by the test presets and by scripts/fuzz.sh.

timings=()
step() {
  local name=$1
  shift
  local start=$SECONDS
  echo "== $name: $*"
  "$@"
  timings+=("$(printf '%-12s %5d s' "$name" $((SECONDS - start)))")
}
report() {
  echo "== sanitizer stage times"
  printf '%s\n' "${timings[@]}"
}
trap report EXIT

for stage in "${stages[@]}"; do
  case $stage in
    asan)
      step asan-config cmake --preset asan
      step asan-build cmake --build --preset asan -j "$jobs"
      step asan-tidy env TIDY_JOBS="$jobs" scripts/tidy.sh build/asan
      step asan-test ctest --preset asan -j2 --timeout 600
      ;;
    tsan)
      step tsan-config cmake --preset tsan
      step tsan-build cmake --build --preset tsan -j "$jobs"
      step tsan-test ctest --preset tsan --timeout 600
      ;;
    fuzz)
      step fuzz env FUZZ_JOBS="$jobs" scripts/fuzz.sh "${FUZZ_SECONDS:-15}"
      ;;
    *)
      echo "unknown stage: $stage (asan, tsan, fuzz)" >&2
      exit 2
      ;;
  esac
done
