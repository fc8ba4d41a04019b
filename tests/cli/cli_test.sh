#!/usr/bin/env bash
# kestrin-decode against golden files, and its exit statuses, messages and hostile inputs.
# The golden files use the tests' own calibration table (table.csv), not the sample table.
# Usage: cli_test.sh PROGRAM [BUILD_DIR]   (with BUILD_DIR, also the installed program)
set -uo pipefail
program=$(realpath "$1")
build=${2:+$(realpath "$2")}
cd "$(dirname "$0")"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

# run STATUS ARGS...: runs the program, stdout to $work/out, stderr to $work/err, and checks
# the exit status.
run() {
    local expected=$1
    shift
    "$program" "$@" >"$work/out" 2>"$work/err"
    local status=$?
    [[ $status == "$expected" ]] || fail "kestrin-decode $* exited $status, not $expected: $(head -c 300 "$work/err")"
}

same() {  # same FILE EXPECTED_FILE WHAT
    cmp -s "$1" "$2" || { fail "$3 differs from $2:"; diff "$2" "$1" | head -20 >&2; }
}

says() {  # says FILE TEXT: the file holds the text
    grep -qF -- "$2" "$1" || fail "$1 does not say '$2': $(head -c 300 "$1")"
}

# --- Golden files: an LF copy, a CR LF copy with a byte order mark, both in one run -----------
run 0 --table table.csv pass1.txt
same "$work/out" pass1.csv "CSV of pass1.txt"
run 1 --table table.csv --check pass1.txt
same "$work/out" pass1.check "--check of pass1.txt"
run 0 --table table.csv pass1.txt pass2_crlf.txt
same "$work/out" both.csv "CSV of both passes (frames numbered through both)"
run 1 --table table.csv --check pass1.txt pass2_crlf.txt
same "$work/out" both.check "--check of both passes (lines counted per file)"

# The same copy with CR LF, with lone CR line ends, and without a final line end.
sed 's/$/\r/' pass1.txt >"$work/crlf.txt"
tr '\n' '\r' <pass1.txt >"$work/cr.txt"
head -c -1 pass1.txt >"$work/unended.txt"
for copy in crlf cr unended; do
    run 0 --table table.csv "$work/$copy.txt"
    same "$work/out" pass1.csv "CSV of the $copy copy"
done

# --- Standard input ------------------------------------------------------------------------
run 0 --table table.csv <pass1.txt
same "$work/out" pass1.csv "CSV of standard input"
"$program" --table table.csv - <pass1.txt >"$work/out" 2>"$work/err" || fail "'-' as input"
same "$work/out" pass1.csv "CSV of '-'"
run 1 --table table.csv --check <pass1.txt
sed 's/^pass1\.txt:/<stdin>:/' pass1.check >"$work/stdin.check"
same "$work/out" "$work/stdin.check" "--check of standard input"
run 0 --table=table.csv <pass1.txt
same "$work/out" pass1.csv "CSV with --table=FILE"

# --- Empty input, hostile bytes, a line of 5 MB ----------------------------------------------
run 0 --table table.csv </dev/null
same "$work/out" <(head -n 1 pass1.csv) "CSV of empty input"
run 0 --table table.csv --check </dev/null
[[ ! -s $work/out ]] || fail "--check of empty input wrote something"

{
    printf 'S1 5A\0008C 8B 8D\nS1 5A 8C 8B 8\200\200\n\0\0\0\n\377\376S2 8A 40 41 0C\n'
    head -c 5000000 /dev/zero | tr '\0' 'A'
    printf '\nS2 8A 40 41 0C\n'
} >"$work/hostile.txt"
run 0 --table table.csv "$work/hostile.txt"
[[ $(tail -n 1 "$work/out") == $'6,S2,1,,,,,3.976,-12.5,-11,105,\r' ]] ||
    fail "the frame after hostile lines: $(tail -n 1 "$work/out")"
[[ $(wc -l <"$work/out") == 2 ]] || fail "hostile lines read as frames: $(cat -v "$work/out")"
run 1 --table table.csv --check "$work/hostile.txt"
says "$work/out" "hostile.txt:5: 5000000 bytes, too long for a frame line: not read"
# A NUL inside a frame line makes it no frame; the check names it, it never passes silently.
says "$work/out" "hostile.txt:1: U+0000 NUL after byte 1: a character that does not show; delete it; suggested: S1 5A 8C 8B 8D"
head -c 3000000 /dev/urandom >"$work/random.bin"
"$program" --table table.csv "$work/random.bin" >/dev/null 2>"$work/err"
[[ $? == 0 ]] || fail "random bytes: $(cat "$work/err")"
"$program" --table table.csv --check "$work/random.bin" >/dev/null 2>"$work/err"
[[ $? -le 1 ]] || fail "random bytes, --check: $(cat "$work/err")"

# --- Usage errors and unreadable inputs: status 2, the file and the reason named --------------
run 2 --tabel table.csv pass1.txt
says "$work/err" "unknown option '--tabel'"
run 2 pass1.txt --table
says "$work/err" "--table needs a file name"
run 2 --table table.csv pass1.txt "$work/missing.txt" pass1.txt
says "$work/err" "$work/missing.txt: cannot read: No such file or directory"
[[ $(grep -c ',S1,' "$work/out") == 32 ]] || fail "the readable inputs around a missing one were not all decoded"
run 2 --table table.csv "$work"
says "$work/err" "$work: cannot read: Is a directory"
if [[ -w /dev/full ]]; then
    "$program" --table table.csv pass1.txt >/dev/full 2>"$work/err"
    [[ $? == 2 ]] || fail "output to a full disk did not exit 2"
    says "$work/err" "standard output: cannot write: No space left on device"
fi
run 0 --help
says "$work/out" "Usage: kestrin-decode [--table FILE] [--check] [FILE...]"
run 0 --version
says "$work/out" "kestrin-decode "

# --- A refused table: status 3, the window's message, nothing on standard output -------------
run 3 --table bad_table.csv pass1.txt
printf '%s\n' "kestrin-decode: the calibration table could not be loaded." \
    "bad_table.csv, line 3: 5 fields, at least 6 are needed" \
    "Each line needs at least 6 fields separated by ';'." >"$work/refused"
same "$work/err" "$work/refused" "message of a refused table"
[[ ! -s $work/out ]] || fail "a refused table still wrote output"
run 3 --table "$work/none.csv" pass1.txt
says "$work/err" "$work/none.csv: cannot open the file: No such file or directory"
# What is no table file is refused at once: a device that never ends, a FIFO nobody writes to,
# a file far too large. A time limit turns a hang into a failure.
mkfifo "$work/fifo.csv"
truncate -s 5M "$work/huge.csv"
for table in /dev/zero "$work/fifo.csv" "$work/huge.csv"; do
    timeout 10 "$program" --table "$table" pass1.txt >"$work/out" 2>"$work/err"
    status=$?
    [[ $status == 3 ]] || fail "--table $table exited $status, not 3: $(head -c 300 "$work/err")"
done
says "$work/err" "huge.csv: cannot open the file: it is larger than 4 MB"
run 3 --table /dev/zero pass1.txt
says "$work/err" "/dev/zero: cannot open the file: it is not a regular file"

# --- Names and lines with control characters are shown escaped ----------------------------
escaped="$work/a$(printf '\033')[2Jb.txt"
printf 'S1 5A 8C 8B\033[31m 8D\n' >"$escaped"
run 1 --table table.csv --check "$escaped"
grep -q $'\033' "$work/out" && fail "--check wrote an escape character"
says "$work/out" 'a\x1B[2Jb.txt:1: U+001B'
run 2 --table table.csv "$escaped.none"
grep -q $'\033' "$work/err" && fail "a file name's escape character reached the terminal"
run 3 --table "$escaped.none" pass1.txt
grep -q $'\033' "$work/err" && fail "a table name's escape character reached the terminal"

# --- The default table: beside the program, else the installed program folder ---------------
mkdir -p "$work/prefix/bin" "$work/prefix/lib/kestrin-decoder"
cp "$program" "$work/prefix/bin/"
moved="$work/prefix/bin/$(basename "$program")"
"$moved" pass1.txt >"$work/out" 2>"$work/err"
[[ $? == 3 ]] || fail "no table anywhere did not exit 3"
says "$work/err" "$work/prefix/bin/kestrin_conv.csv or $work/prefix/lib/kestrin-decoder/kestrin_conv.csv: no calibration table there"
cp table.csv "$work/prefix/lib/kestrin-decoder/kestrin_conv.csv"
"$moved" pass1.txt >"$work/out" 2>"$work/err" || fail "installed table not found: $(cat "$work/err")"
same "$work/out" pass1.csv "CSV through the installed program folder's table"
cp bad_table.csv "$work/prefix/bin/kestrin_conv.csv"
"$moved" pass1.txt >"$work/out" 2>"$work/err"
[[ $? == 3 ]] || fail "the table beside the program was not the one read"

# --- Recordings: the copy, its CSV, weak frames, refusals ------------------------------------
recording=../recording/ebook2cw_22wpm.ogg
run 0 --audio --lines "$recording"
same "$work/out" ebook2cw_22wpm.lines "the copy of an ebook2cw recording"
# The CSV of a recording is the CSV of its copy, plus where each frame starts and how sure it is.
run 0 --table table.csv --audio "$recording"
cp "$work/out" "$work/audio.csv"
"$program" --table table.csv ebook2cw_22wpm.lines >"$work/text.csv"
head -n 1 "$work/audio.csv" | grep -q ',doubtful,start_s,confidence,received_utc,tone_hz.$' ||
    fail "no doubtful, start_s, confidence, received_utc and tone_hz columns"
# A recording whose start is not known gives no received times; with --start each frame's is
# the start plus the moment its last element ended, after its start_s.
awk -F, 'NR > 1 && $15 != "" { bad = 1 } END { exit bad }' "$work/audio.csv" ||
    fail "received times without a known start: $(cat "$work/audio.csv")"
run 0 --table table.csv --start 2024-03-14T19:41:05Z --audio "$recording"
awk -F, 'NR > 1 { split(substr($15, 15, 6), t, ":"); end = t[1] * 60 + t[2] - 41 * 60 - 5 }
         NR > 1 && !(substr($15, 1, 14) == "2024-03-14T19:" && end > $13 + 5 && end < $13 + 15) {
             bad = 1 } END { exit bad }' "$work/out" ||
    fail "received_utc is not the start plus the frame's end: $(cat "$work/out")"
diff <(cut -d, -f1-12 "$work/audio.csv" | tr -d "\r") <(tr -d "\r" <"$work/text.csv") >/dev/null ||
    fail "the recording's CSV and its copy's CSV differ: $(head -c 300 "$work/audio.csv")"
# ebook2cw keys this recording at 700 Hz.
awk -F, 'NR > 1 && !($13 > 0 && $14 >= 4 && $16 >= 695 && $16 <= 705) { bad = 1 } END { exit bad }' \
    "$work/audio.csv" || fail "start_s, confidence or tone_hz missing or off: $(cat "$work/audio.csv")"
# --archive adds every frame with a received time to the history archive, once.
frames=$(($(wc -l <"$work/audio.csv") - 1))
run 0 --table table.csv --start 2024-03-14T19:41:05Z --archive "$work/history/archive.sqlite" \
    --audio "$recording"
says "$work/err" "$frames frames added to $work/history/archive.sqlite, 0 already there"
run 0 --table table.csv --start 2024-03-14T19:41:05Z --archive "$work/history/archive.sqlite" \
    --lines --audio "$recording"
says "$work/err" "0 frames added to $work/history/archive.sqlite, $frames already there"
run 0 --table table.csv --start 2024-03-14T19:41:05Z --satellite 3 \
    --archive "$work/history/kestrin3.sqlite" --audio "$recording"
says "$work/err" "$frames frames added to $work/history/kestrin3.sqlite, 0 already there"
run 2 --satellite 4 --audio "$recording"
says "$work/err" '--satellite "4" is neither 2 (Kestrin-2) nor 3 (Kestrin-3)'
run 0 --archive "$work/history/archive.sqlite" --audio "$recording"
says "$work/err" "ebook2cw_22wpm.ogg: no start time in its name, so its frames have no received time"
run 2 --archive "$work/history/archive.sqlite" pass1.txt
says "$work/err" "--archive goes with --audio"
run 2 --archive table.csv --audio "$recording"
says "$work/err" "table.csv: file is not a database"
run 0 --check --audio "$recording"
[[ ! -s $work/out ]] || fail "--check listed frames of a clean recording: $(cat "$work/out")"
# --waterfall writes the recording's picture as a PNG file and leaves the copy as it was: 300-2500
# Hz at 4 Hz a pixel between margins of 40 and 14 pixels, 4 lines a second below a scale of 14.
run 0 --audio --lines --waterfall "$work/waterfall.png" "$recording"
same "$work/out" ebook2cw_22wpm.lines "the copy with --waterfall"
png_header() {  # png_header FILE: the signature and the IHDR chunk's name, width and height
    od -An -tx1 -N16 "$1" | tr -d ' \n'
    od -An -tu1 -j16 -N8 "$1" | awk '{ printf " %d %d", $1 * 16777216 + $2 * 65536 + $3 * 256 + $4,
                                                  $5 * 16777216 + $6 * 65536 + $7 * 256 + $8 }'
}
read -r signature width height < <(png_header "$work/waterfall.png")
[[ $signature == 89504e470d0a1a0a0000000d49484452 ]] || fail "--waterfall wrote no PNG: $signature"
[[ $width == 604 ]] || fail "the waterfall is $width pixels wide, not 604"
if command -v soxi >/dev/null; then
    lines=$(soxi -D "$recording" | awk '{ printf "%d", $1 * 4 }')
    ((height >= 14 + lines - 2 && height <= 14 + lines + 2)) ||
        fail "the waterfall is $height pixels high for $lines lines of the recording"
fi
run 2 --waterfall "$work/waterfall.png" pass1.txt
says "$work/err" "--waterfall goes with --audio"
run 2 --audio --waterfall "$work/waterfall.png" "$recording" "$recording"
says "$work/err" "--waterfall goes with one recording"
run 2 --audio "$recording" --waterfall
says "$work/err" "--waterfall needs a file name"
# A picture that cannot be written is said so, and the copy is still written.
run 2 --audio --lines --waterfall "$work/no/such/folder/waterfall.png" "$recording"
says "$work/err" "no/such/folder/waterfall.png: cannot write the waterfall: "
same "$work/out" ebook2cw_22wpm.lines "the copy beside a waterfall that cannot be written"
# Deep in noise (about -12 dB; sox's noise is the same every run with -R) frames are heard too
# weakly to be sure of: --lines marks exactly those --check lists.
if command -v sox >/dev/null; then
    sox -R "$recording" -r 8000 "$work/noisy.wav" vol 0.3 synth whitenoise mix vol 0.3 2>/dev/null ||
        fail "sox could not make a noisy copy"
    "$program" --audio --lines "$work/noisy.wav" >"$work/lines" 2>"$work/err"
    "$program" --audio --check "$work/noisy.wav" >"$work/check" 2>"$work/err"
    [[ $? == 1 ]] || fail "--check of weak frames did not exit 1"
    weak=$(grep -c ' ?$' "$work/lines")
    ((weak > 0)) && [[ $weak == $(grep -c ': weak signal, confidence ' "$work/check") ]] ||
        fail "weak frames in --lines and --check differ: $(cat "$work/lines" "$work/check")"
    # Sent, the weak frames are held back, and said so.
    frames=$(grep -c '^S[12] ' "$work/lines")
    "$program" --sids http://127.0.0.1:9/t --callsign QX0QX --norad 12345 --locator JO62 \
        --start 2024-03-14T19:41:05Z --dry-run --audio "$work/noisy.wav" >"$work/out" 2>"$work/err"
    status=$?
    says "$work/err" "$((frames - weak)) frames to send, $weak held back (weak or doubtful)"
    [[ $status == $((frames == weak ? 1 : 0)) ]] || fail "--sids of weak frames exited $status"
    # Sending, the waterfall is written too.
    "$program" --sids http://127.0.0.1:9/t --callsign QX0QX --norad 12345 --locator JO62 \
        --start 2024-03-14T19:41:05Z --dry-run --waterfall "$work/noisy.png" \
        --audio "$work/noisy.wav" >"$work/out" 2>"$work/err"
    read -r signature width height < <(png_header "$work/noisy.png")
    [[ $signature == 89504e470d0a1a0a0000000d49484452 && $width == 604 ]] ||
        fail "--sids --waterfall wrote no waterfall: $(cat "$work/err")"
    # Pasted back, the copy holds them as frames with every byte doubtful.
    "$program" "$work/lines" >"$work/csv" 2>"$work/err"
    [[ $weak == $(grep -c ',1 2 3 4'$'\r''$' "$work/csv") ]] ||
        fail "weak frames of the copy are not doubtful frames: $(cat "$work/csv")"
    sox -n -r 96000 -c 1 "$work/fast.wav" trim 0 0.1 2>/dev/null
    run 2 --audio "$work/fast.wav"
    says "$work/err" "fast.wav: sample rate 96000 Hz: only recordings at 8 to 48 kHz can be decoded"
fi
run 2 --audio pass1.txt
says "$work/err" "pass1.txt: cannot be read as a recording"
run 2 --audio "$work/missing.ogg"
says "$work/err" "missing.ogg: no such file"
# A FIFO nobody writes to is refused at once, not waited on.
mkfifo "$work/pipe.wav"
run 2 --audio "$work/pipe.wav"
says "$work/err" "pipe.wav: not a regular file"
# A 24-byte AU header claiming 1,000 channels of 16-bit audio at 8 kHz takes no memory for them.
printf '.snd\0\0\0\030\377\377\377\377\0\0\0\003\0\0\037\100\0\0\003\350' >"$work/many.au"
head -c 4000 /dev/zero >>"$work/many.au"
run 2 --audio "$work/many.au"
says "$work/err" "many.au: has 1000 channels; at most 8 can be read"
for args in "--lines pass1.txt" "--audio" "--audio -" "--audio --lines --check $recording"; do
    # shellcheck disable=SC2086
    run 2 $args
done

# --- The manual page renders without warnings; installed, man finds it ----------------------
if command -v groff >/dev/null; then
    warnings=$(groff -man -ww -z ../../packaging/man/kestrin-decode.1 2>&1)
    [[ -z $warnings ]] || fail "manual page warnings: $warnings"
fi
if [[ -n $build ]]; then
    cmake --install "$build" --prefix "$work/installed" >/dev/null || fail "cmake --install"
    "$work/installed/bin/kestrin-decode" ../../tests/cli/pass1.txt >"$work/out" 2>"$work/err" ||
        fail "the installed program with its installed table: $(cat "$work/err")"
    [[ $(wc -l <"$work/out") == 32 ]] || fail "the installed program decoded $(wc -l <"$work/out") lines"
    if command -v man >/dev/null; then
        MANPAGER=cat MANWIDTH=80 man -M "$work/installed/share/man" kestrin-decode >"$work/man" 2>&1 ||
            fail "man kestrin-decode: $(cat "$work/man")"
        says "$work/man" "kestrin-decode"
    fi
fi

((failures == 0)) || { echo "$failures failures" >&2; exit 1; }
echo "kestrin-decode: all checks passed"
