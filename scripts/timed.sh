#!/usr/bin/env bash
# Runs a command and says how long it took, and how much processor time it and what it started
# used, so that the log of `make test` shows where the time goes and what sharing the processors
# could save. Usage: scripts/timed.sh NAME COMMAND [ARGS...]
name=$1
shift
TIMEFORMAT="== $name: %1R s; processor time %1U s user, %1S s system"
time "$@"
