#!/usr/bin/env bash
# Starts or kills the private PulseAudio server of with_pulse.sh, whose environment it needs:
# a test kills the server under a listening program and starts it again, as a desktop's sound
# server crashes and comes back. The server's process id is kept in $KESTRIN_PULSE_DIR/pid.
# Usage: pulse_server.sh start|kill
set -u

dir=${KESTRIN_PULSE_DIR:?pulse_server.sh runs under with_pulse.sh}

start() {
    pulseaudio -n -F "$dir/pulse.pa" --daemonize=no --exit-idle-time=-1 --disable-shm=yes \
        --use-pid-file=no --realtime=no --high-priority=no --log-target=stderr \
        </dev/null >/dev/null 2>>"$dir/pulseaudio.log" &
    local pulse=$!
    echo "$pulse" >"$dir/pid"
    local deadline=$((SECONDS + 60))
    until pactl info >/dev/null 2>&1; do
        if ((SECONDS >= deadline)) || ! kill -0 "$pulse" 2>/dev/null; then
            echo "pulse_server: PulseAudio did not start" >&2
            tail -n 20 "$dir/pulseaudio.log" >&2
            return 1
        fi
        sleep 0.2
    done
}

# As a crash does: no goodbye to the clients.
stop() {
    local pulse
    pulse=$(cat "$dir/pid" 2>/dev/null) || return 0
    rm -f "$dir/pid"
    kill -KILL "$pulse" 2>/dev/null || return 0
    # Gone once it no longer answers: the process itself may linger as a zombie.
    while pactl info >/dev/null 2>&1; do sleep 0.1; done
}

case ${1:-} in
    start) start ;;
    kill) stop ;;
    *)
        echo "usage: pulse_server.sh start|kill" >&2
        exit 2
        ;;
esac
