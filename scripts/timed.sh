#!/usr/bin/env bash
# Runs a command and says how long it took, and how much processor time it and what it started
# used, so that the log of `make test` shows where the time goes and what sharing the processors
# could save. Usage: scripts/timed.sh NAME COMMAND [ARGS...]
name=$1
shift
start=$(date +%s%N)
"$@"
status=$?
ms=$((($(date +%s%N) - start) / 1000000))
# The children's user and system times, as `times` prints them on its second line: 1m2.345s 0m1.5s
# (`times` runs in this shell: in a subshell it would not see them).
record=$(mktemp)
times >"$record"
read -r user system < <(sed -n 2p "$record")
rm -f "$record"
cpu=$(awk -v u="$user" -v s="$system" 'function sec(t, m) {
        split(t, m, /[ms]/); return m[1] * 60 + m[2] } BEGIN { printf "%.1f", sec(u) + sec(s) }')
printf '== %s: %d.%d s, %s s of processor time\n' "$name" $((ms / 1000)) $((ms % 1000 / 100)) \
    "$cpu" >&2
exit $status
