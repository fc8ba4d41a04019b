#!/usr/bin/env bash
# Runs a command beside a private PulseAudio server whose only sink is the null sink
# "kestrin_cw": whatever is played into it can be heard from the source "kestrin_receiver"
# (described "Receiver"), the default source, as a receiver on a sound card's input would be.
# The source is the sink's monitor remapped, so that it is an input of its own, the default one,
# as the receiver's sound card is; the sink's monitor itself is offered too, after the inputs.
# Works as root and without D-Bus, as in a fresh chroot; everything lives in a temporary folder
# (HOME and XDG_RUNTIME_DIR for PulseAudio) and the server is stopped by its process id.
# The command gets PULSE_SERVER, KESTRIN_CW_SINK, KESTRIN_RECEIVER_SOURCE, and
# KESTRIN_PULSE_SERVER: pulse_server.sh, which kills the server and starts it again.
# Usage: with_pulse.sh COMMAND [ARGS...]
set -u

for tool in pulseaudio pactl paplay; do
    if ! command -v "$tool" >/dev/null; then
        echo "with_pulse: $tool is missing; scripts/install-deps.sh test installs it" >&2
        exit 1
    fi
done

work=$(mktemp -d)
export KESTRIN_PULSE_DIR=$work/server
export KESTRIN_PULSE_SERVER=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/pulse_server.sh
stop_all() {
    local pulse
    # The server now running: the command may have started another one.
    if pulse=$(cat "$KESTRIN_PULSE_DIR/pid" 2>/dev/null); then
        kill "$pulse" 2>/dev/null
        wait "$pulse" 2>/dev/null
    fi
    rm -rf "$work"
}
trap stop_all EXIT

export HOME=$work/home XDG_RUNTIME_DIR=$work/run
mkdir -p "$HOME" "$XDG_RUNTIME_DIR/pulse" "$KESTRIN_PULSE_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
export PULSE_SERVER=unix:$XDG_RUNTIME_DIR/pulse/native
export KESTRIN_CW_SINK=kestrin_cw KESTRIN_RECEIVER_SOURCE=kestrin_receiver
cat >"$KESTRIN_PULSE_DIR/pulse.pa" <<EOF2
load-module module-native-protocol-unix socket=$XDG_RUNTIME_DIR/pulse/native auth-anonymous=1
load-module module-null-sink sink_name=$KESTRIN_CW_SINK rate=48000 channels=1
load-module module-remap-source master=$KESTRIN_CW_SINK.monitor source_name=$KESTRIN_RECEIVER_SOURCE source_properties=device.description=Receiver
set-default-sink $KESTRIN_CW_SINK
set-default-source $KESTRIN_RECEIVER_SOURCE
EOF2
bash "$KESTRIN_PULSE_SERVER" start || exit 1

"$@"
status=$?
((status == 0)) || {
    echo "--- pulseaudio.log (last lines)"
    tail -n 20 "$KESTRIN_PULSE_DIR/pulseaudio.log"
} >&2
exit $status
