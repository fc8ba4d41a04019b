#!/usr/bin/env bash
# Runs a command beside a real fldigi that listens to a private PulseAudio server with a null
# sink: whatever is played into the sink "kestrin_cw" is what fldigi hears. Needs an X server
# (run it under with_x_server.sh). Works as root and without D-Bus, as in a fresh chroot.
# Everything lives in a temporary folder that is HOME for all of them (fldigi, PulseAudio and
# ebook2cw write there); every process started here is stopped by its process id.
# The command gets KESTRIN_FLDIGI=127.0.0.1:PORT, PULSE_SERVER and KESTRIN_CW_SINK.
# Usage: [KESTRIN_FLDIGI_PORT=PORT] with_fldigi.sh COMMAND [ARGS...]
#   KESTRIN_FLDIGI_PORT  fldigi's XML-RPC port (default: a free one), e.g. 7362 for a picture
set -u

for tool in fldigi pulseaudio pactl paplay ebook2cw sox; do
    if ! command -v "$tool" >/dev/null; then
        echo "with_fldigi: $tool is missing; scripts/install-deps.sh installs it" >&2
        exit 1
    fi
done

work=$(mktemp -d)
pids=()
stop_all() {
    local pid
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
    for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null; done
    rm -rf "$work"
}
trap stop_all EXIT
show_logs() {
    local log
    for log in "$work"/*.log; do
        echo "--- $(basename "$log") (last lines)"
        tail -n 15 "$log"
    done >&2
}

export HOME=$work/home XDG_RUNTIME_DIR=$work/run
mkdir -p "$HOME" "$XDG_RUNTIME_DIR/pulse" "$work/fldigi"
chmod 700 "$XDG_RUNTIME_DIR"

# PulseAudio with nothing but a socket of its own and the null sink, whose monitor is the
# source every recording program gets by default.
export PULSE_SERVER=unix:$XDG_RUNTIME_DIR/pulse/native
export KESTRIN_CW_SINK=kestrin_cw
cat >"$work/pulse.pa" <<EOF
load-module module-native-protocol-unix socket=$XDG_RUNTIME_DIR/pulse/native auth-anonymous=1
load-module module-null-sink sink_name=$KESTRIN_CW_SINK rate=48000 channels=1
set-default-sink $KESTRIN_CW_SINK
set-default-source $KESTRIN_CW_SINK.monitor
EOF
pulseaudio -n -F "$work/pulse.pa" --daemonize=no --exit-idle-time=-1 --disable-shm=yes \
    --use-pid-file=no --realtime=no --high-priority=no --log-target=stderr \
    2>"$work/pulseaudio.log" &
pids+=($!)
for _ in $(seq 100); do
    pactl info >/dev/null 2>&1 && break
    sleep 0.2
done
if ! pactl info >/dev/null 2>&1; then
    echo "with_fldigi: PulseAudio did not start" >&2
    show_logs
    exit 1
fi

# Ports nobody listens on, so that this fldigi runs beside any other on the machine.
free_port() {
    local port
    while :; do
        port=$((20000 + RANDOM % 40000))
        (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null || break
    done
    echo "$port"
}
xmlrpc_port=${KESTRIN_FLDIGI_PORT:-$(free_port)}

# Any fldigi_def.xml skips the first-run wizard; AUDIOIO 2 is PulseAudio. Only the methods the
# test needs are allowed, none that transmits.
cat >"$work/fldigi/fldigi_def.xml" <<EOF
<?xml version="1.0" encoding="UTF-8"?>
<FLDIGI_DEFS>
<AUDIOIO>2</AUDIOIO>
</FLDIGI_DEFS>
EOF
fldigi --config-dir "$work/fldigi" --home-dir "$HOME" \
    --xmlrpc-server-address 127.0.0.1 --xmlrpc-server-port "$xmlrpc_port" \
    --xmlrpc-allow '^(text\.get_rx_length|text\.get_rx|modem\.(set_by_name|get_name|set_carrier|get_carrier)|main\.(set_squelch|get_squelch))$' \
    --arq-server-address 127.0.0.1 --arq-server-port "$(free_port)" \
    --rx-ipc-key $((RANDOM + 100000)) --tx-ipc-key $((RANDOM + 200000)) \
    >"$work/fldigi.log" 2>&1 &
fldigi_pid=$!
pids+=("$fldigi_pid")
for _ in $(seq 150); do
    (exec 3<>"/dev/tcp/127.0.0.1/$xmlrpc_port") 2>/dev/null && break
    kill -0 "$fldigi_pid" 2>/dev/null || break
    sleep 0.2
done
if ! (exec 3<>"/dev/tcp/127.0.0.1/$xmlrpc_port") 2>/dev/null; then
    echo "with_fldigi: fldigi did not open its XML-RPC port $xmlrpc_port" >&2
    show_logs
    exit 1
fi

KESTRIN_FLDIGI=127.0.0.1:$xmlrpc_port "$@"
status=$?
((status == 0)) || show_logs
exit $status
