#!/usr/bin/env bash
# Runs clang-tidy (.clang-tidy names the checks) over the program's sources, JOBS at a time, and
# fails on any finding. The compile commands come from a clang build of the tree, which must be
# built first: the checks read the headers that build generates.
# A file whose key (scripts/tidy_keys.py: clang-tidy, its checks, the compile command, the file and
# every header it reads) matches one checked clean before is not checked again: the same input
# gives the same findings. The keys live in TIDY_CACHE (default ~/.cache/kestrin-tidy); set it
# empty to check every file.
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
    'cli/*.cpp' 'settings/*.cpp' 'archive/*.cpp' 'waterfall/*.cpp' \
    'live/*.cpp' 'pass/*.cpp' 'ui/*.cpp' 'fuzz/*.cpp')

out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
cache=${TIDY_CACHE-${XDG_CACHE_HOME:-$HOME/.cache}/kestrin-tidy}
declare -A key_of
todo=("${files[@]}")
if [[ -n $cache ]]; then
    mkdir -p "$cache"
    # Keys unused for a month belong to trees long gone.
    find "$cache" -type f -mtime +30 -delete
    # Into a file first, so that a failure to make the keys stops the check.
    python3 scripts/tidy_keys.py "$build" "${files[@]}" >"$out/keys"
    todo=()
    while read -r key file; do
        key_of[$file]=$key
        if [[ $key != - && -e $cache/$key ]]; then
            touch "$cache/$key"
        else
            todo+=("$file")
        fi
    done <"$out/keys"
    if ((${#key_of[@]} != ${#files[@]})); then
        echo "tidy: scripts/tidy_keys.py gave ${#key_of[@]} keys for ${#files[@]} files" >&2
        exit 2
    fi
fi

# One log per file, so that the findings come out whole and in order.
((${#todo[@]} == 0)) || printf '%s\n' "${todo[@]}" | xargs -P "$jobs" -I{} sh -c \
    'clang-tidy -p "$1" --quiet "$2" >"$3/$(echo "$2" | tr / _).log" 2>&1 || echo "$2" >>"$3/failed"' \
    sh "$build" {} "$out"
if [[ -n $cache ]]; then
    for file in "${todo[@]}"; do
        if [[ ${key_of[$file]} != - ]] && ! grep -qxF "$file" "$out/failed" 2>/dev/null; then
            touch "$cache/${key_of[$file]}"
        fi
    done
fi
if [[ -s $out/failed ]]; then
    while read -r file; do
        grep -v -E '^[0-9]+ warnings? (generated|and [0-9]+ errors? generated)\.$|^Suppressed ' \
            "$out/$(echo "$file" | tr / _).log" >&2 || true
    done <"$out/failed"
    echo "tidy: findings in $(wc -l <"$out/failed") of ${#files[@]} files" >&2
    exit 1
fi
echo "tidy: ${#files[@]} files clean (${#todo[@]} checked now, the rest unchanged since a clean check)"
