#!/usr/bin/env bash
# Runs a command beside a real fldigi that listens to a private PulseAudio server with a null
# sink: whatever is played into the sink "kestrin_cw" is what fldigi hears. Needs an X server
# (run it under with_x_server.sh). Works as root and without D-Bus, as in a fresh chroot.
#
# Everything runs in network and IPC namespaces of its own, so fldigi's ports (XML-RPC, ARQ,
# KISS) and its message queues are its own at their default numbers: no other program on the
# machine, another run of this test included, can take them or hear them, and no port has to be
# found free first. Root makes the namespaces; anyone else gets them with a user namespace.
# Everything lives in a temporary folder that is HOME for all of them (fldigi, PulseAudio and
# ebook2cw write there); every process started here is stopped by its process id.
# The command gets KESTRIN_FLDIGI=127.0.0.1:7362, PULSE_SERVER and KESTRIN_CW_SINK, once fldigi
# answers on its port and records from the sink.
# Usage: with_fldigi.sh COMMAND [ARGS...]
set -u

if [[ -z ${KESTRIN_FLDIGI_NAMESPACES:-} ]]; then
    for tool in fldigi pulseaudio pactl paplay ebook2cw sox unshare ip; do
        if ! command -v "$tool" >/dev/null; then
            echo "with_fldigi: $tool is missing; scripts/install-deps.sh test installs it" >&2
            exit 1
        fi
    done
    namespaces=(unshare --net --ipc)
    ((EUID == 0)) || namespaces=(unshare --user --map-root-user --net --ipc)
    if ! "${namespaces[@]}" true 2>/dev/null; then
        echo "with_fldigi: '${namespaces[*]}' is not allowed here; the live pass needs network" \
            "and IPC namespaces of its own (run it as root, or allow user namespaces)" >&2
        exit 1
    fi
    KESTRIN_FLDIGI_NAMESPACES=1 exec "${namespaces[@]}" -- bash "$0" "$@"
fi

# The new network namespace has only a loopback interface, and it is down.
ip link set lo up || exit 1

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
# wait_for SECONDS WHAT COMMAND...: until COMMAND succeeds; false after SECONDS, or at once when
# COMMAND says with status 2 that it never will.
wait_for() {
    local seconds=$1 what=$2 status
    shift 2
    local deadline=$((SECONDS + seconds))
    until "$@" >/dev/null 2>&1; do
        status=$?
        if ((status == 2 || SECONDS >= deadline)); then
            echo "with_fldigi: $what within $seconds s" >&2
            show_logs
            return 1
        fi
        sleep 0.2
    done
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
wait_for 60 "PulseAudio did not start" pactl info || exit 1

# Any fldigi_def.xml skips the first-run wizard; AUDIOIO 2 is PulseAudio. Only the methods the
# test needs are allowed, none that transmits.
xmlrpc_port=7362
cat >"$work/fldigi/fldigi_def.xml" <<EOF
<?xml version="1.0" encoding="UTF-8"?>
<FLDIGI_DEFS>
<AUDIOIO>2</AUDIOIO>
</FLDIGI_DEFS>
EOF
fldigi --config-dir "$work/fldigi" --home-dir "$HOME" \
    --xmlrpc-server-address 127.0.0.1 --xmlrpc-server-port "$xmlrpc_port" \
    --xmlrpc-allow '^(text\.get_rx_length|text\.get_rx|modem\.(set_by_name|get_name|set_carrier|get_carrier)|main\.(set_squelch|get_squelch))$' \
    >"$work/fldigi.log" 2>&1 &
fldigi_pid=$!
pids+=("$fldigi_pid")
fldigi_answers() {
    kill -0 "$fldigi_pid" || return 2
    (exec 3<>"/dev/tcp/127.0.0.1/$xmlrpc_port") || return 1
}
# fldigi records from the sink's monitor once its sound card is open.
fldigi_records() {
    kill -0 "$fldigi_pid" || return 2
    [[ -n $(pactl list short source-outputs) ]]
}
wait_for 120 "fldigi did not open its XML-RPC port $xmlrpc_port" fldigi_answers || exit 1
wait_for 120 "fldigi did not start recording from PulseAudio" fldigi_records || exit 1

KESTRIN_FLDIGI=127.0.0.1:$xmlrpc_port "$@"
status=$?
((status == 0)) || show_logs
exit $status
