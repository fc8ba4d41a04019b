#!/usr/bin/env bash
# clang-tidy's cache may skip a file only when nothing it reads has changed: scripts/tidy_keys.py
# must give a file a new key when a header it includes or its compile command changes, the old
# key back when they are restored, the same key in a clone at another path, and no key ("-") to
# a file no build has read. A small project built with Ninja stands in for the tree.
# Usage: tidy_keys_test.sh SOURCE_DIR
set -euo pipefail
script=$(realpath "$1")/scripts/tidy_keys.py
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() {
    echo "FAIL: $*" >&2
    exit 1
}
make_project() { # FOLDER [CMAKE_ARGUMENT...]
    local folder=$1
    shift
    mkdir -p "$folder/src" "$folder/scripts"
    printf 'cmake_minimum_required(VERSION 3.25)\nproject(keys CXX)\nadd_library(one src/one.cpp)\n' \
        >"$folder/CMakeLists.txt"
    printf '#include "two.h"\nint One() { return Two(); }\n' >"$folder/src/one.cpp"
    printf 'inline int Two() { return 2; }\n' >"$folder/src/two.h"
    printf 'int Three() { return 3; }\n' >"$folder/src/three.cpp"
    printf 'Checks: bugprone-*\n' >"$folder/.clang-tidy"
    touch "$folder/scripts/tidy.sh"
    cp "$script" "$folder/scripts/"
    cmake -S "$folder" -B "$folder/build" -G Ninja -DCMAKE_EXPORT_COMPILE_COMMANDS=ON "$@" >/dev/null
    cmake --build "$folder/build" >/dev/null
}
keys() { # FOLDER
    (cd "$1" && python3 scripts/tidy_keys.py build src/one.cpp src/three.cpp)
}

make_project "$work/a"
first=$(keys "$work/a")
[[ $(sed -n 1p <<<"$first") == [0-9a-f]*" src/one.cpp" ]] || fail "no key for a built file: $first"
[[ $(sed -n 2p <<<"$first") == "- src/three.cpp" ]] || fail "a key for a file no build read: $first"

printf 'inline int Four() { return 4; }\n' >>"$work/a/src/two.h"
[[ $(keys "$work/a") != "$first" ]] || fail "a changed header kept its includer's key"
printf 'inline int Two() { return 2; }\n' >"$work/a/src/two.h"
[[ $(keys "$work/a") == "$first" ]] || fail "the restored header did not give the old key back"

make_project "$work/somewhere/else"
[[ $(keys "$work/somewhere/else") == "$first" ]] || fail "another clone at another path got other keys"

make_project "$work/flags" -DCMAKE_CXX_FLAGS=-DTWO=2
[[ $(keys "$work/flags") != "$first" ]] || fail "another compile command kept the key"
echo "keys follow what clang-tidy reads"
