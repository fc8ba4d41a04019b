#!/usr/bin/env bash
# The audio decoder through what a real pass brings, beside white noise: carriers and other
# signals in the passband, Doppler with retuning, sweeps, tuning steps, clean audio, a tone or
# digital silence before the beacon, fades and changes of speed (bench/pass_conditions.cpp makes
# them, each set with seeds of its own). One table: per condition and level the frames exactly
# right, sure and right, sure, and wrong but sure; the 90 % and 50 % points; the decoding speed.
#
# Usage: bench/real_pass.sh [--frames N] [--jobs N] [--sets LIST] [--build DIR]
#   --frames N   frames per level (default 40, in recordings of 20)
#   --jobs N     conditions measured side by side (default: the processors)
#   --sets LIST  comma-separated conditions (cw_sensitivity --list names them; default: white
#                noise and every condition)
#   --build DIR  the build folder for cw_sensitivity (default build-core; configured without the
#                window when it does not exist)
set -euo pipefail
cd "$(dirname "$0")/.."

frames=40 jobs=$(nproc 2>/dev/null || echo 2) sets=plain,pass build=build-core
while (($#)); do
    case $1 in
        --frames) frames=${2:?}; shift ;;
        --jobs) jobs=${2:?}; shift ;;
        --sets) sets=${2:?}; shift ;;
        --build) build=${2:?}; shift ;;
        --help | -h) sed -n '/^# Usage:/,/^set -euo/s/^# \{0,1\}//p' "$0" >&2; exit 0 ;;
        *) echo "real_pass: unknown argument '$1'" >&2; exit 2 ;;
    esac
    shift
done
if [[ ! -f $build/CMakeCache.txt ]]; then
    cmake -S . -B "$build" -G Ninja -DKESTRIN_BUILD_UI=OFF -DKESTRIN_BUILD_BENCHMARKS=ON >/dev/null
fi
cmake --build "$build" --target cw_sensitivity >/dev/null
exec "$build/bench/cw_sensitivity" --frames "$frames" --jobs "$jobs" --sets "$sets"
