#!/usr/bin/env bash
# kestrin-decode over the 10 MB benchmark text against `wc -l` on the same file: wall time of
# RUNS runs of each, alternating, as min / median / max, and the ratio of the medians. Then the
# largest resident memory of kestrin-decode over a 1 GB text and over a single 100 MB line.
# Never run by the tests. Usage: bench/cli_benchmark.sh [BUILD_DIR] [RUNS]
# (BUILD_DIR as seen from where it is started; default: the project's build/)
set -euo pipefail
case ${1:-} in
    -h | --help)
        sed -n '2,6p' "$0" | sed 's/^# \{0,1\}//'
        exit 0
        ;;
esac
build=$(realpath "${1:-$(dirname "$0")/../build}")
runs=${2:-11}
if [[ ! $runs =~ ^[1-9][0-9]*$ ]]; then
    echo "cli_benchmark: RUNS must be a whole number above 0, not '$runs'" >&2
    exit 2
fi
cd "$(dirname "$0")/.."
program=$build/kestrin-decode
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cmake --build "$build" --target kestrin-decode write_beacon_text >/dev/null
"$build/bench/write_beacon_text" "$work/text.txt"
echo "text: $(wc -c <"$work/text.txt") bytes, $(wc -l <"$work/text.txt") lines," \
    "$("$program" "$work/text.txt" | tail -n +2 | wc -l) frames"

milliseconds() {  # milliseconds COMMAND...: wall time of one run, output discarded
    local start end
    start=$(date +%s%N)
    "$@" >/dev/null
    end=$(date +%s%N)
    echo $(((end - start) / 1000000))
}

summary() {  # summary NAME TIMES...: min / median / max
    local name=$1
    shift
    local sorted
    sorted=($(printf '%s\n' "$@" | sort -n))
    echo "$name: min ${sorted[0]} ms, median ${sorted[$((${#sorted[@]} / 2))]} ms," \
        "max ${sorted[-1]} ms over ${#sorted[@]} runs"
    median=${sorted[$((${#sorted[@]} / 2))]}
}

cat "$work/text.txt" >/dev/null  # in the page cache for both
decode=()
count=()
for ((i = 0; i < runs; i++)); do
    decode+=("$(milliseconds "$program" "$work/text.txt")")
    count+=("$(milliseconds wc -l "$work/text.txt")")
done
summary "kestrin-decode" "${decode[@]}"
decodeMedian=$median
summary "wc -l" "${count[@]}"
echo "ratio of the medians: $(awk -v a="$decodeMedian" -v b="$median" 'BEGIN { printf "%.1f", a / (b > 0 ? b : 1) }')"

resident() {  # resident NAME FILE [ARGS]: largest resident set of kestrin-decode over FILE
    local name=$1 file=$2
    shift 2
    /usr/bin/time -v "$program" "$@" "$file" 2>"$work/time" >/dev/null || true
    echo "$name: $(grep -F 'Maximum resident set size' "$work/time" | awk '{ print $NF }') kB resident," \
        "$(grep -F 'Elapsed (wall clock)' "$work/time" | awk '{ print $NF }') wall"
}

if [[ -x /usr/bin/time ]]; then
    resident "10 MB text" "$work/text.txt"
    "$build/bench/write_beacon_text" "$work/big.txt" 100
    resident "1 GB text ($(wc -c <"$work/big.txt") bytes)" "$work/big.txt"
    resident "1 GB text, --check" "$work/big.txt" --check
    rm "$work/big.txt"
    { head -c 100000000 /dev/zero | tr '\0' '5'; echo; } >"$work/line.txt"
    resident "one 100 MB line, --check" "$work/line.txt" --check
else
    echo "no /usr/bin/time: resident memory not measured"
fi
