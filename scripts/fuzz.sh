#!/usr/bin/env bash
# Runs one fuzz harness or all of them for a while, starting from the seed corpus.
# Usage: scripts/fuzz.sh [NAME|all] [SECONDS] [BUILD_DIR]
#   NAME  numbers, hex_to_long, decoder, paragraphs, conversion_table, configuration, xml_rpc or
#         line_stream (default all)
#   RUNS=N in the environment stops each harness after N executions instead of SECONDS.
# New inputs that grow coverage go to fuzz-out/NAME, never into the seed corpus. A harness fails
# the run when it exits other than 0 or leaves any artifact (crash-, leak-, timeout-, oom-,
# slow-unit-) in fuzz-out/NAME-artifacts; remove an artifact once its fault is fixed.
set -euo pipefail
cd "$(dirname "$0")/.."
which=${1:-all}
seconds=${2:-60}
build=${3:-build-fuzz}
names=(numbers hex_to_long decoder paragraphs conversion_table configuration xml_rpc line_stream)
[[ $which == all ]] || names=("$which")

# Quiet when it works; the whole output when it does not (ninja prints errors on stdout).
quietly() {
    local output
    output=$("$@" 2>&1) || { printf '%s\n' "$output" >&2; echo "fuzz: '$*' failed" >&2; exit 1; }
}
if [[ ! -x $build/fuzz/${names[0]}_fuzzer ]]; then
    quietly cmake -S . -B "$build" -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DKESTRIN_FUZZ=ON \
        -DKESTRIN_BUILD_UI=OFF -DKESTRIN_BUILD_TESTS=OFF -DKESTRIN_BUILD_BENCHMARKS=OFF
fi
quietly cmake --build "$build"

for name in "${names[@]}"; do
    out=fuzz-out/$name
    artifacts=fuzz-out/$name-artifacts
    log=fuzz-out/$name.log
    mkdir -p "$out" "$artifacts"
    echo "fuzz: $name for ${RUNS:-${seconds}s} ${RUNS:+runs}"
    limit=(-max_total_time="$seconds")
    [[ -z ${RUNS:-} ]] || limit=(-runs="$RUNS")
    status=0
    "$build/fuzz/${name}_fuzzer" "${limit[@]}" -max_len=4096 -timeout=10 \
        -artifact_prefix="$artifacts/" -print_final_stats=1 "$out" "fuzz/corpus/$name" \
        >"$log" 2>&1 || status=$?
    grep -E '^(stat::number_of_executed_units|==[0-9]+==|SUMMARY|.*(ERROR|Abort|deadly))' "$log" || true
    found=$(find "$artifacts" -type f)
    if ((status != 0)) || [[ -n $found ]]; then
        tail -n 30 "$log" >&2
        echo "fuzz: $name failed (exit status $status); its log is $log" >&2
        [[ -z $found ]] || printf 'fuzz: failing input %s\n' $found >&2
        exit 1
    fi
done
