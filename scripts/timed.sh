#!/usr/bin/env bash
# Runs a command and says how long it took, so that the log of `make test` shows where the time
# goes. Usage: scripts/timed.sh NAME COMMAND [ARGS...]
name=$1
shift
start=$(date +%s%N)
"$@"
status=$?
ms=$((($(date +%s%N) - start) / 1000000))
printf '== %s: %d.%d s\n' "$name" $((ms / 1000)) $((ms % 1000 / 100)) >&2
exit $status
