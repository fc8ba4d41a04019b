#!/usr/bin/env bash
# Runs the program's window sending frames to each hostile telemetry server (an answer that never
# ends, a slow one, redirects), in an X server of its own, and prints per attack the peak resident
# memory, the window's longest wait and how many requests the server took. Minutes long, so in no
# `make` target.
# Usage: scripts/hostile_sids.sh [SECONDS_PER_ATTACK [ATTACK_NUMBER...]] (default 300, all)
#   BUILD_DIR=dir in the environment: the build to use (default build-bench, made when missing,
#   with the benchmarks and without the tests).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=${BUILD_DIR:-build-bench}
if [[ ! -f $build/CMakeCache.txt ]]; then
    cmake -S . -B "$build" -G Ninja -DKESTRIN_BUILD_BENCHMARKS=ON -DKESTRIN_BUILD_TESTS=OFF >/dev/null
fi
cmake --build "$build" --target hostile_sids_benchmark >/dev/null
cd "$build"
bash "$root/tests/with_x_server.sh" bench/hostile_sids_benchmark "${1:-300}" "${@:2}"
