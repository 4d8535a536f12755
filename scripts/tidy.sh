#!/usr/bin/env bash
# Runs the checks of .clang-tidy over C++ sources, with the compile commands
# of a configured and built tree (generated sources must exist):
#
#   scripts/tidy.sh [build-dir] [--all]    # build-dir: default build/asan
#
# Without --all it checks the sources this branch changed since it left main,
# committed or not, which is what the asan stage runs; with --all, every
# source in the tree's compile commands. Exits non-zero on any finding.
set -euo pipefail
cd "$(dirname "$0")/.."

build=build/asan
all=false
for argument in "$@"; do
  case $argument in
    --all) all=true ;;
    *) build=$argument ;;
  esac
done
database=$build/compile_commands.json
[ -f "$database" ] || { echo "no $database: configure and build that tree first" >&2; exit 2; }

# Our own sources in the database, relative to the project.
mapfile -t known < <(/usr/bin/python3 - "$database" "$PWD" <<'PY'
import json, os, sys
root = sys.argv[2]
for entry in json.load(open(sys.argv[1])):
    path = os.path.relpath(os.path.join(entry["directory"], entry["file"]), root)
    if path.split(os.sep)[0] in ("src", "tests", "bench", "fuzz", "tools"):
        print(path)
PY
)

if $all; then
  files=("${known[@]}")
else
  base=$(git merge-base HEAD main 2>/dev/null || git rev-parse HEAD)
  mapfile -t changed < <({ git diff --name-only --diff-filter=AMR "$base" -- '*.cpp'; \
                           git ls-files --others --exclude-standard -- '*.cpp'; } | sort -u)
  files=()
  for file in "${changed[@]}"; do
    for source in "${known[@]}"; do
      if [ "$file" = "$source" ]; then files+=("$file"); break; fi
    done
  done
fi

if [ ${#files[@]} -eq 0 ]; then
  echo "clang-tidy: no changed sources to check"
  exit 0
fi
echo "clang-tidy: ${#files[@]} sources"
tidy=$(command -v clang-tidy-14 || command -v clang-tidy)
printf '%s\n' "${files[@]}" | sort -u | xargs -P "${TIDY_JOBS:-2}" -n 4 "$tidy" -p "$build" --quiet
