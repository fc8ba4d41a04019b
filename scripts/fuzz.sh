#!/usr/bin/env bash
# Runs one fuzz harness or all of them for a while, starting from the seed corpus.
# Usage: scripts/fuzz.sh [NAME|all] [SECONDS] [BUILD_DIR]
#   NAME  numbers, hex_to_long, decoder, conversion_table, configuration or line_stream
#         (default all)
#   RUNS=N in the environment stops each harness after N executions instead of SECONDS.
# New inputs that grow coverage go to fuzz-out/NAME, never into the seed corpus.
set -euo pipefail
cd "$(dirname "$0")/.."
which=${1:-all}
seconds=${2:-60}
build=${3:-build-fuzz}
names=(numbers hex_to_long decoder conversion_table configuration line_stream)
[[ $which == all ]] || names=("$which")

if [[ ! -x $build/fuzz/${names[0]}_fuzzer ]]; then
    cmake -S . -B "$build" -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DKESTRIN_FUZZ=ON \
        -DKESTRIN_BUILD_UI=OFF -DKESTRIN_BUILD_TESTS=OFF -DKESTRIN_BUILD_BENCHMARKS=OFF >/dev/null
fi
cmake --build "$build" >/dev/null

for name in "${names[@]}"; do
    out=fuzz-out/$name
    mkdir -p "$out"
    echo "fuzz: $name for ${RUNS:-${seconds}s} ${RUNS:+runs}"
    limit=(-max_total_time="$seconds")
    [[ -z ${RUNS:-} ]] || limit=(-runs="$RUNS")
    "$build/fuzz/${name}_fuzzer" "${limit[@]}" -max_len=4096 -timeout=10 \
        -artifact_prefix="$out/" -print_final_stats=1 "$out" "fuzz/corpus/$name" 2>&1 |
        grep -E '^(stat::number_of_executed_units|==[0-9]+==|SUMMARY|.*(ERROR|Abort|deadly))' || true
    if compgen -G "$out/crash-*" >/dev/null || compgen -G "$out/leak-*" >/dev/null || compgen -G "$out/timeout-*" >/dev/null; then
        echo "fuzz: $name found a failing input in $out" >&2
        exit 1
    fi
done
