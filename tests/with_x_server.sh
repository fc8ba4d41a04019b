#!/usr/bin/env bash
# Runs a command in an X server of its own. Xvfb chooses a free display itself (-displayfd), so
# servers that start or stop at the same moment never race for one display number, as they can
# with xvfb-run -a.
# Usage: with_x_server.sh COMMAND [ARGS...]
set -u
xvfb=$(command -v Xvfb) || { echo "with_x_server: Xvfb is not installed (Debian package xvfb)" >&2; exit 1; }
fifo=$(mktemp -u)
mkfifo "$fifo"
"$xvfb" -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$fifo" >/dev/null 2>&1 &
server=$!
trap 'kill $server 2>/dev/null; wait $server 2>/dev/null; rm -f "$fifo"' EXIT
if ! read -r -t 20 display <"$fifo"; then
    echo "with_x_server: Xvfb did not start" >&2
    exit 1
fi
DISPLAY=":$display" "$@"
