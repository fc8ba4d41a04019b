#!/usr/bin/env bash
# Every program and shared object built here finds its libraries only in folders it names: no
# empty or relative entry in its RUNPATH or RPATH, which the loader reads from the current
# folder, so a library planted where the program is started would run.
# Usage: runpath_test.sh BUILD_DIR
set -uo pipefail
build=$(realpath "$1")
failures=0 checked=0
# CMake's own probes under CMakeFiles are not ours.
while IFS= read -r -d '' file; do
    [[ $(head -c 4 "$file" 2>/dev/null | od -An -c | tr -d ' ') == '177ELF' ]] || continue
    type=$(readelf -h "$file" 2>/dev/null | awk '/Type:/ {print $2}')
    [[ $type == EXEC || $type == DYN ]] || continue
    checked=$((checked + 1))
    while IFS= read -r paths; do
        rest=$paths
        while :; do
            entry=${rest%%:*}
            if [[ -z $entry || ( $entry != /* && $entry != '$ORIGIN'* ) ]]; then
                echo "FAIL: ${file#"$build"/} has the run path entry '$entry' in [$paths]" >&2
                failures=$((failures + 1))
                break
            fi
            [[ $rest == *:* ]] || break
            rest=${rest#*:}
        done
    done < <(readelf -d "$file" | sed -n 's/.*(R\(UN\)\{0,1\}PATH).*\[\(.*\)\]$/\2/p')
done < <(find "$build" -path "$build/CMakeFiles" -prune -o -type f -perm -u+x -print0 \
    -o -type f -name '*.so*' -print0)
echo "$checked programs and shared objects checked"
((checked > 0)) || { echo "FAIL: nothing built in $build" >&2; exit 1; }
((failures == 0))
