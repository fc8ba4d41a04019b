#!/usr/bin/env bash
# Runs clang-tidy (.clang-tidy names the checks) over the program's sources, JOBS at a time, and
# fails on any finding. The compile commands come from a clang build of the tree, which must be
# built first: the checks read the headers that build generates.
# Usage: scripts/tidy.sh BUILD_DIR [FILE...]   (no FILE: every source of the program and harness)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:?usage: scripts/tidy.sh BUILD_DIR [FILE...]}
shift
jobs=${JOBS:-$(nproc 2>/dev/null || echo 2)}
if [[ ! -f $build/compile_commands.json ]]; then
    echo "tidy: $build has no compile_commands.json; configure it with" \
        "-DCMAKE_EXPORT_COMPILE_COMMANDS=ON and build it first" >&2
    exit 2
fi
files=("$@")
((${#files[@]})) || mapfile -t files < <(git ls-files 'core/*.cpp' 'cwaudio/*.cpp' 'recording/*.cpp' 'audio/*.cpp' \
    'cli/*.cpp' 'settings/*.cpp' \
    'live/*.cpp' 'ui/*.cpp' 'fuzz/*.cpp')

out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
# One log per file, so that the findings come out whole and in order.
printf '%s\n' "${files[@]}" | xargs -P "$jobs" -I{} sh -c \
    'clang-tidy -p "$1" --quiet "$2" >"$3/$(echo "$2" | tr / _).log" 2>&1 || echo "$2" >>"$3/failed"' \
    sh "$build" {} "$out"
if [[ -s $out/failed ]]; then
    while read -r file; do
        grep -v -E '^[0-9]+ warnings? (generated|and [0-9]+ errors? generated)\.$|^Suppressed ' \
            "$out/$(echo "$file" | tr / _).log" >&2 || true
    done <"$out/failed"
    echo "tidy: findings in $(wc -l <"$out/failed") of ${#files[@]} files" >&2
    exit 1
fi
echo "tidy: ${#files[@]} files clean"
