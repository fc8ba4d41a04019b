#!/usr/bin/env bash
# Runs every benchmark of a build made with -DKESTRIN_BUILD_BENCHMARKS=ON (`make bench` makes it
# and calls this). The window benchmark runs in an X server of its own.
# Usage: bench/run.sh [BUILD_DIR]
set -euo pipefail
build=$(realpath "${1:-$(dirname "$0")/../build}")
here=$(cd "$(dirname "$0")" && pwd)
if [[ ! -x $build/bench/decode_benchmark ]]; then
    echo "bench: $build has no benchmarks; configure it with -DKESTRIN_BUILD_BENCHMARKS=ON" >&2
    exit 2
fi
"$build/bench/decode_benchmark"
"$build/bench/frames_out_benchmark"
"$build/bench/archive_benchmark"
"$build/bench/waterfall_benchmark"
(cd "$build" && bash "$here/../tests/with_x_server.sh" bench/window_benchmark)
(cd "$build" && bash "$here/../tests/with_x_server.sh" bench/history_benchmark)
bash "$here/cli_benchmark.sh" "$build"
"$build/bench/listening_cost"
"$build/bench/listening_cost" --latency
