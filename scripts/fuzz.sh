#!/usr/bin/env bash
# Runs one fuzz harness or all of them for a while, starting from the seed corpus, JOBS at a time.
# Usage: scripts/fuzz.sh [NAME|all] [SECONDS] [BUILD_DIR]
#   NAME  numbers, hex_to_long, decoder, paragraphs, conversion_table, configuration, xml_rpc,
#         line_stream, cwaudio or cw_stream (default all)
#   BUILD_DIR  a clang build with -DKESTRIN_FUZZ=ON (`make test` uses its sanitized build); when
#         it holds no harness, a build of the harnesses alone is made there
#   RUNS=N in the environment stops each harness after N executions instead of SECONDS;
#   JOBS=N runs N harnesses at once (default: the number of processors).
# New inputs that grow coverage go to fuzz-out/NAME, never into the seed corpus. A harness fails
# the run when it exits other than 0 or leaves any artifact (crash-, leak-, timeout-, oom-,
# slow-unit-) in fuzz-out/NAME-artifacts; remove an artifact once its fault is fixed.
set -euo pipefail
cd "$(dirname "$0")/.."
which=${1:-all}
seconds=${2:-60}
build=${3:-build-fuzz}
jobs=${JOBS:-$(nproc 2>/dev/null || echo 2)}
names=(numbers hex_to_long decoder paragraphs conversion_table configuration xml_rpc line_stream
    cwaudio cw_stream)
[[ $which == all ]] || names=("$which")

# Quiet when it works; the whole output when it does not (ninja prints errors on stdout).
quietly() {
    local output
    output=$("$@" 2>&1) || { printf '%s\n' "$output" >&2; echo "fuzz: '$*' failed" >&2; exit 1; }
}
if [[ ! -f $build/CMakeCache.txt ]] || ! grep -q '^KESTRIN_FUZZ:BOOL=ON' "$build/CMakeCache.txt"; then
    quietly cmake -S . -B "$build" -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DKESTRIN_FUZZ=ON \
        -DKESTRIN_BUILD_UI=OFF -DKESTRIN_BUILD_TESTS=OFF -DKESTRIN_BUILD_BENCHMARKS=OFF
fi
# Only the harnesses and what they link.
quietly cmake --build "$build" --target "${names[@]/%/_fuzzer}"

# fuzz_one NAME: runs a harness, its output in fuzz-out/NAME.log, its exit status in .status.
fuzz_one() {
    local name=$1 status=0
    local limit=(-max_total_time="$seconds")
    [[ -z ${RUNS:-} ]] || limit=(-runs="$RUNS")
    mkdir -p "fuzz-out/$name" "fuzz-out/$name-artifacts"
    "$build/fuzz/${name}_fuzzer" "${limit[@]}" -max_len=4096 -timeout=10 \
        -artifact_prefix="fuzz-out/$name-artifacts/" -print_final_stats=1 \
        "fuzz-out/$name" "fuzz/corpus/$name" >"fuzz-out/$name.log" 2>&1 || status=$?
    echo "$status" >"fuzz-out/$name.status"
}

echo "fuzz: ${names[*]} for ${RUNS:-${seconds}s} ${RUNS:+runs} each, $jobs at a time"
for name in "${names[@]}"; do
    while (($(jobs -pr | wc -l) >= jobs)); do wait -n || true; done
    fuzz_one "$name" &
done
wait

failed=0
for name in "${names[@]}"; do
    log=fuzz-out/$name.log
    echo "fuzz: $name"
    grep -E '^(stat::number_of_executed_units|==[0-9]+==|SUMMARY|.*(ERROR|Abort|deadly))' "$log" || true
    status=$(cat "fuzz-out/$name.status")
    found=$(find "fuzz-out/$name-artifacts" -type f)
    if ((status != 0)) || [[ -n $found ]]; then
        tail -n 30 "$log" >&2
        echo "fuzz: $name failed (exit status $status); its log is $log" >&2
        [[ -z $found ]] || printf 'fuzz: failing input %s\n' $found >&2
        failed=1
    fi
done
exit $failed
