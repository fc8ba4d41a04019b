#!/usr/bin/env bash
# The whole sensitivity benchmark in one command: our audio decoder and a real fldigi copy the
# same recordings, and one table shows both (exact frames per level, wrong frames, the 90 % and
# 50 % points, our decoding speed).
#
#   1. Clean ebook2cw recordings of seeded random frames, for the ebook2cw set.
#   2. The test set, written by cw_sensitivity --write: SET/LEVEL_N.wav with the frames in .txt.
#   3. Every WAV played to fldigi at its default CW settings, through a private PulseAudio null
#      sink as in tests/fldigi/with_fldigi.sh; fldigi's receive text for each file is kept in
#      SET/LEVEL_N.fldigi.txt. fldigi listens in real time only (its own file playback, File >
#      Audio > Playback, is paced to real time as well and is reached through the menu only),
#      so several fldigi instances, each with a PulseAudio of its own, play files side by side.
#   4. cw_sensitivity --fldigi scores both decoders and prints the table.
#
# Usage: bench/sensitivity.sh [--quick] [--frames N] [--sets LIST] [--jobs N] [--out DIR]
#                             [--resume] [--build DIR]
#   --quick      levels 3 dB apart, 20 frames each: 8 files a set, 3.5 minutes each
#   --frames N   frames per level (default 60): N/20 files of 3.5 minutes for each of 15 levels
#   --sets LIST  comma-separated: plain,fading,drift,jitter,ebook2cw (default all)
#   --jobs N     fldigi instances side by side (default 12, about one core of this machine)
#   --out DIR    keep the recordings and fldigi's copies here (DIR/set), so that the scoring can
#                be run again: cw_sensitivity --fldigi DIR/set --ebook2cw DIR/clean ...
#   --resume     with --out: keep what an earlier run with the same settings left there, and
#                play only the files that have no fldigi copy yet
#   --build DIR  the build folder for cw_sensitivity (default build-core; configured without
#                the window when it does not exist)
# The table goes to stdout (and DIR/table.txt), progress to stderr.
# Needs fldigi, pulseaudio, pactl, paplay, Xvfb, ebook2cw, sox, curl and flock.
set -euo pipefail
cd "$(dirname "$0")/.."

quick=0 frames=60 sets=plain,fading,drift,jitter,ebook2cw jobs=12 out="" resume=0 build=build-core
usage() {  # usage STATUS
    sed -n '/^# Usage:/,/^# Needs/s/^# \{0,1\}//p' "$0" >&2
    exit "$1"
}
while (($#)); do
    case $1 in
        --quick) quick=1 ;;
        --frames) frames=${2:?}; shift ;;
        --sets) sets=${2:?}; shift ;;
        --jobs) jobs=${2:?}; shift ;;
        --out) out=${2:?}; shift ;;
        --resume) resume=1 ;;
        --build) build=${2:?}; shift ;;
        --help | -h) usage 0 ;;
        *) echo "sensitivity: unknown argument '$1'" >&2; usage 2 ;;
    esac
    shift
done
[[ $frames =~ ^[1-9][0-9]*$ && $jobs =~ ^[1-9][0-9]*$ ]] || usage 2
IFS=, read -ra set_list <<<"$sets"
for s in "${set_list[@]}"; do
    case $s in
        plain | fading | drift | jitter | ebook2cw) ;;
        *) echo "sensitivity: unknown set '$s'" >&2; usage 2 ;;
    esac
done
if ((resume)) && [[ -z $out ]]; then
    echo "sensitivity: --resume needs the --out folder of the earlier run" >&2
    exit 2
fi
for tool in fldigi pulseaudio pactl paplay Xvfb ebook2cw sox curl flock; do
    if ! command -v "$tool" >/dev/null; then
        echo "sensitivity: $tool is missing" >&2
        exit 1
    fi
done

say() { echo "sensitivity: $*" >&2; }

work=$(mktemp -d)
[[ -n $out ]] || out=$work/out
mkdir -p "$out"
out=$(cd "$out" && pwd)
# The scale of the set, for every cw_sensitivity run; --quick has its own frame count.
if ((quick)); then
    scale=(--quick)
    settings=quick
else
    scale=(--frames "$frames")
    settings=frames=$frames
fi

# Everything started here is stopped by its process id, also when the run is interrupted.
xvfb="" workers=()
stop_all() {
    local pid
    for pid in "${workers[@]}"; do kill -TERM "$pid" 2>/dev/null || true; done
    for pid in "${workers[@]}"; do wait "$pid" 2>/dev/null || true; done
    if [[ -n $xvfb ]]; then
        kill "$xvfb" 2>/dev/null || true
        wait "$xvfb" 2>/dev/null || true
    fi
    rm -rf "$work"
}
trap stop_all EXIT
trap 'say interrupted; exit 130' INT
trap 'say stopped; exit 143' TERM

# --- cw_sensitivity -----------------------------------------------------------------------------
if [[ ! -f $build/CMakeCache.txt ]]; then
    say "configuring $build"
    cmake -S . -B "$build" -G Ninja -DKESTRIN_BUILD_UI=OFF -DKESTRIN_BUILD_BENCHMARKS=ON >/dev/null
fi
cmake --build "$build" --target cw_sensitivity >/dev/null
sensitivity=$PWD/$build/bench/cw_sensitivity

# --- 1. clean ebook2cw recordings -------------------------------------------------------------
# The frames are seeded: their bytes come from a hash of the speed and the frame's number, so
# that every run on every machine keys the same text. ebook2cw keys whole words per minute only:
# each recording is keyed at twice the speed, pitch, sample rate and rise time and read back at
# 8 kHz, which halves them all, so that 22.5 wpm is as exact as 20 and 25.
clean=$out/clean
make_clean() {
    local wpm=$1 i hash
    {
        echo "VVV VVV DE QX0QX"
        for ((i = 0; i < 20; i++)); do
            hash=$(printf 'kestrin ebook2cw %s %d' "$wpm" "$i" | sha256sum | tr a-f A-F)
            echo "S$((i % 2 + 1)) ${hash:0:2} ${hash:2:2} ${hash:4:2} ${hash:6:2}"
        done
    } >"$work/ebook2cw.txt"
    tail -n +2 "$work/ebook2cw.txt" >"$clean/clean_$wpm.txt"
    # A HOME of its own: ebook2cw reads ~/.ebook2cw/ebook2cw.conf, which could change the keying.
    mkdir -p "$work/ebook2cw"
    HOME=$work/ebook2cw ebook2cw -O -w "$(awk -v w="$wpm" 'BEGIN { print 2 * w }')" -f 1400 \
        -s 16000 -R 100 -F 100 -p -c "" -o "$work/ebook2cw/clean" "$work/ebook2cw.txt" >/dev/null
    # sox takes the rate from an OGG header whatever -r says; raw samples carry none. Then 2 s
    # before the first element and 3 s after the last, as our own keyer leaves.
    sox "$work/ebook2cw/clean"*.ogg -t raw -e floating-point -b 32 - |
        sox -t raw -e floating-point -b 32 -r 8000 -c 1 - -b 16 "$clean/clean_$wpm.wav" pad 2 3
    rm -f "$work/ebook2cw/clean"*.ogg
}
ebook2cw_args=()
if [[ ,$sets, == *,ebook2cw,* ]]; then
    mkdir -p "$clean"
    for wpm in 20 22.5 25; do
        if ((resume)) && [[ -f $clean/clean_$wpm.wav && -f $clean/clean_$wpm.txt ]]; then
            continue
        fi
        say "keying the clean ebook2cw recording at $wpm wpm"
        make_clean "$wpm"
    done
    ebook2cw_args=(--ebook2cw "$clean")
fi

# --- 2. the test set ----------------------------------------------------------------------------
# cw_sensitivity writes and decodes in one pass; its table is thrown away here, the scoring pass
# at the end decodes again. A set is written afresh (its old recordings and copies removed, so
# that none made with other settings is counted), or kept when resuming with the same settings.
set_dir=$out/set
to_write=()
for s in "${set_list[@]}"; do
    marker=$set_dir/$s/.written
    if ((resume)) && [[ -f $marker ]]; then
        if [[ $(<"$marker") != "$settings" ]]; then
            say "$set_dir/$s was written with $(<"$marker"), not $settings: use another --out"
            exit 1
        fi
        continue
    fi
    rm -rf "${set_dir:?}/$s"
    to_write+=("$s")
done
if ((${#to_write[@]})); then
    say "writing the test set: ${to_write[*]}"
    "$sensitivity" "${scale[@]}" --sets "$(IFS=,; echo "${to_write[*]}")" "${ebook2cw_args[@]}" \
        --write "$set_dir" >"$work/write.txt"
    for s in "${to_write[@]}"; do
        if [[ -d $set_dir/$s ]]; then echo "$settings" >"$set_dir/$s/.written"; fi
    done
fi

# --- 3. fldigi ----------------------------------------------------------------------------------
# The queue: every WAV of the chosen sets that has no copy yet, set by set, strongest level
# first (the names are LEVEL_N.wav, LEVEL as +06.0), so that a run cut short leaves whole sets.
queue=$work/queue
for s in "${set_list[@]}"; do
    [[ -d $set_dir/$s ]] || continue
    find "$set_dir/$s" -maxdepth 1 -name '*.wav' -printf '%f\n' | sort -t_ -k1,1gr -k2,2n |
        while read -r file; do
            [[ -f $set_dir/$s/${file%.wav}.fldigi.txt ]] || echo "$set_dir/$s/$file"
        done
done >"$queue"
total=$(wc -l <"$queue")
echo 0 >"$work/claimed"
: >"$work/done"
claim_next() {  # prints the next file to play, or nothing once all are taken
    local n
    {
        flock 9
        n=$(($(<"$work/claimed") + 1))
        echo "$n" >"$work/claimed"
    } 9>"$work/claimed.lock"
    ((n <= total)) && sed -n "${n}p" "$queue"
}

# progress NAME WORKER CHARACTERS SECONDS: counts a file as done and says so on stderr, with
# the time left: as many more rounds of files as the jobs need, each as long as this file took.
progress() {
    local finished left
    finished=$({
        flock 9
        echo "$1" >>"$work/done"
        wc -l <"$work/done"
    } 9>"$work/done.lock")
    left=$((($4) * ((total - finished + jobs - 1) / jobs)))
    say "fldigi $finished/$total done ($1 by worker $2: $3 characters);" \
        "about $((left / 3600)) h $((left % 3600 / 60)) min left"
}

# XML-RPC over curl to the worker's fldigi: rpc METHOD [TYPE:VALUE]... prints the answer's
# value, base64 decoded where it is base64; fails on a fault or no answer.
rpc() {
    local method=$1 param params="" answer
    shift
    for param; do
        params+="<param><value><${param%%:*}>${param#*:}</${param%%:*}></value></param>"
    done
    answer=$(curl -sS --fail --max-time 10 --noproxy '*' -H 'Content-Type: text/xml' \
        --data-binary "<?xml version=\"1.0\"?><methodCall><methodName>$method</methodName><params>$params</params></methodCall>" \
        "http://127.0.0.1:$port/RPC2" | tr -d '\r\n') || return 1
    [[ $answer == *"<params>"* ]] || return 1
    answer=${answer#*<value>}
    answer=${answer%%</value>*}
    case $answer in
        "<base64>"*)
            answer=${answer#<base64>}
            base64 -d <<<"${answer%</base64>}"
            ;;
        "<"*)
            answer=${answer#<*>}
            echo "${answer%<*}"
            ;;
        *) echo "$answer" ;;
    esac
}

# One worker: a PulseAudio with a null sink, an fldigi that listens to the sink's monitor, and
# files from the queue played into the sink one after the other until the queue is empty. It
# stops what it started when it ends or is stopped, and leaves its CPU time in a file.
worker() {
    # Not local: the exit trap runs after the function has returned (each worker is a subshell,
    # so these are its own anyway).
    id=$1 dir=$work/fldigi-$1 pulse="" fldigi="" playing=""
    local try answer
    # shellcheck disable=SC2317  # run by the trap
    stop_children() {
        local pid stat
        for pid in $playing $fldigi $pulse; do kill "$pid" 2>/dev/null || true; done
        for pid in $playing $fldigi $pulse; do wait "$pid" 2>/dev/null || true; done
        # Its own time and that of everything it started and waited for.
        read -ra stat <"/proc/$BASHPID/stat"
        echo $((stat[13] + stat[14] + stat[15] + stat[16])) >"$dir.cpu"
    }
    trap stop_children EXIT
    trap 'exit 143' TERM
    show_logs() {
        local log
        for log in "$dir"/*.log; do
            echo "--- worker $id: $(basename "$log") (last lines)"
            tail -n 15 "$log"
        done >&2
    }

    export HOME=$dir/home XDG_RUNTIME_DIR=$dir/run
    mkdir -p "$HOME" "$XDG_RUNTIME_DIR/pulse" "$dir/fldigi"
    chmod 700 "$XDG_RUNTIME_DIR"
    export PULSE_SERVER=unix:$XDG_RUNTIME_DIR/pulse/native
    # The sink runs at the files' own 8 kHz, which is fldigi's CW rate: nothing is resampled.
    printf '%s\n' \
        "load-module module-native-protocol-unix socket=$XDG_RUNTIME_DIR/pulse/native auth-anonymous=1" \
        "load-module module-null-sink sink_name=kestrin_cw rate=8000 channels=1" \
        "set-default-sink kestrin_cw" \
        "set-default-source kestrin_cw.monitor" >"$dir/pulse.pa"
    pulseaudio -n -F "$dir/pulse.pa" --daemonize=no --exit-idle-time=-1 --disable-shm=yes \
        --use-pid-file=no --realtime=no --high-priority=no --log-target=stderr \
        2>"$dir/pulseaudio.log" &
    pulse=$!
    for _ in $(seq 100); do
        pactl info >/dev/null 2>&1 && break
        sleep 0.2
    done
    if ! pactl info >/dev/null 2>&1; then
        say "worker $id: PulseAudio did not start"
        show_logs
        exit 1
    fi

    # A port counts as ours only once fldigi.config_dir on it names the folder this worker gave
    # its fldigi; when another program had the port, the worker tries another. The ARQ port and
    # the IPC keys follow from the port, so that they differ between workers too. Any
    # fldigi_def.xml skips the first-run wizard; AUDIOIO 2 is PulseAudio.
    printf '%s\n' '<?xml version="1.0" encoding="UTF-8"?>' '<FLDIGI_DEFS>' \
        '<AUDIOIO>2</AUDIOIO>' '</FLDIGI_DEFS>' >"$dir/fldigi/fldigi_def.xml"
    for try in 1 2 3 4 5; do
        port=$((20000 + 2 * ((RANDOM + BASHPID * 7 + id * 101) % 20000)))
        fldigi --config-dir "$dir/fldigi" --home-dir "$HOME" \
            --xmlrpc-server-address 127.0.0.1 --xmlrpc-server-port "$port" \
            --arq-server-address 127.0.0.1 --arq-server-port $((port + 1)) \
            --rx-ipc-key $((300000 + port)) --tx-ipc-key $((400000 + port)) \
            >"$dir/fldigi.log" 2>&1 &
        fldigi=$!
        answer=""
        for _ in $(seq 150); do
            answer=$(rpc fldigi.config_dir 2>/dev/null) && break
            kill -0 "$fldigi" 2>/dev/null || break
            sleep 0.2
        done
        [[ ${answer%/} == "$dir/fldigi" ]] && break
        kill "$fldigi" 2>/dev/null || true
        wait "$fldigi" 2>/dev/null || true
        fldigi=""
        if ((try == 5)); then
            say "worker $id: fldigi did not answer on its XML-RPC port"
            show_logs
            exit 1
        fi
    done

    # fldigi's CW defaults, with the tone on its carrier and the squelch open, as the end-to-end
    # test sets them (tests/fldigi/end_to_end_test.cpp). fldigi applies them a moment after it
    # answers, so the check waits for them.
    rpc modem.set_by_name string:CW >/dev/null
    rpc modem.set_carrier int:700 >/dev/null
    rpc main.set_squelch boolean:0 >/dev/null
    settled() {  # settled METHOD VALUE: fldigi reports VALUE within 5 s
        for _ in $(seq 50); do
            [[ $(rpc "$1") == "$2" ]] && return 0
            sleep 0.1
        done
        return 1
    }
    if ! settled modem.get_name CW || ! settled modem.get_carrier 700 ||
        ! settled main.get_squelch 0; then
        say "worker $id: fldigi did not take CW at 700 Hz with the squelch open"
        show_logs
        exit 1
    fi

    local wav="" name="" old before after copy begun
    while wav=$(claim_next) && [[ -n $wav ]]; do
        name=${wav#"$set_dir"/}
        name=${name%.wav}
        copy=${wav%.wav}.fldigi.txt
        begun=$(date +%s)
        # A cleared pane (fldigi clears it a moment after it is asked), the file, then 2 s of
        # silence (the sink plays zeros when nothing is played) in which fldigi writes the
        # last character; the text between the two lengths is this file's. What fldigi made
        # of the noise at the end of the previous file lands before the cleared length, or is
        # plain text that holds no frame.
        old=$(rpc text.get_rx_length) || break
        rpc text.clear_rx >/dev/null || break
        for _ in $(seq 50); do
            before=$(rpc text.get_rx_length) || break 2
            ((before < old || before == 0)) && break
            sleep 0.1
        done
        paplay --device=kestrin_cw "$wav" &
        playing=$!
        if ! wait "$playing"; then
            playing=""
            say "worker $id: paplay failed on $name"
            break
        fi
        sleep 2 &
        playing=$!
        wait "$playing"
        playing=""
        after=$(rpc text.get_rx_length) || break
        if ((after > before)); then
            rpc text.get_rx "int:$before" "int:$((after - before))" >"$copy.part" || break
        else
            : >"$copy.part"
        fi
        mv "$copy.part" "$copy"
        progress "$name" "$id" "$(wc -c <"$copy")" $(($(date +%s) - begun))
        wav=""
    done
    if [[ -n $wav ]]; then
        say "worker $id: gave up at $name (fldigi stopped answering, or paplay failed)"
        show_logs
        exit 1
    fi
}

if ((total > 0)); then
    ((jobs <= total)) || jobs=$total
    started=$(date +%s)
    # One X server for all of them (fldigi has no windowless mode); Xvfb picks a free display.
    mkfifo "$work/display"
    Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
    xvfb=$!
    if ! read -r -t 20 display <"$work/display"; then
        say "Xvfb did not start"
        exit 1
    fi
    export DISPLAY=:$display
    say "playing $total files to $jobs fldigi instances, in real time"
    for ((w = 1; w <= jobs; w++)); do
        worker "$w" &
        workers+=($!)
    done
    failed=0
    for pid in "${workers[@]}"; do wait "$pid" || failed=$((failed + 1)); done
    workers=()
    ((failed == 0)) || say "$failed of $jobs workers stopped early (see above)"
    # What listening cost: the workers' processes and the X server, against the wall time.
    wall=$(($(date +%s) - started))
    read -ra stat <"/proc/$xvfb/stat"
    ticks=$((stat[13] + stat[14]))
    for f in "$work"/fldigi-*.cpu; do
        if [[ -f $f ]]; then ticks=$((ticks + $(<"$f"))); fi
    done
    cpu=$((ticks / $(getconf CLK_TCK)))
    say "fldigi side: $jobs instances for $((wall / 60)) min used $cpu CPU seconds," \
        "$((100 * cpu / (wall > 0 ? wall : 1))) % of one core (PulseAudio, paplay, Xvfb included)"
fi
missing=0
while read -r wav; do
    [[ -f ${wav%.wav}.fldigi.txt ]] || missing=$((missing + 1))
done <"$queue"
((missing == 0)) || say "$missing files have no fldigi copy: run again with --out $out --resume"

# --- 4. the table -------------------------------------------------------------------------------
say "scoring both decoders"
{
    echo "sensitivity benchmark $(date -u +%Y-%m-%dT%H:%MZ): sets $sets, $settings;" \
        "fldigi $(fldigi --version | sed -n '1s/^fldigi //p') at its CW defaults" \
        "(700 Hz, squelch off)"
    "$sensitivity" "${scale[@]}" --sets "$sets" "${ebook2cw_args[@]}" --fldigi "$set_dir"
} | tee "$out/table.txt"
