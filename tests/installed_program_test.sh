#!/usr/bin/env bash
# Installs the build into a temporary prefix, validates the desktop entry and the AppStream
# metadata, and starts the installed program once in an X server of its own.
# Usage: installed_program_test.sh BUILD_DIR
set -euo pipefail
# The check looks for the window on an X server, whatever platform the caller uses.
export QT_QPA_PLATFORM=xcb
build=$1
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT

cmake --install "$build" --prefix "$prefix" >/dev/null
desktop-file-validate "$prefix"/share/applications/*.desktop
appstreamcli validate --no-net "$prefix"/share/metainfo/*.metainfo.xml
# The operator's files live under etc/ and are reached from the program folder.
for file in kestrin_conv.csv conf.ini; do
    test -f "$prefix/etc/kestrin-decoder/$file"
    test -L "$prefix/lib/kestrin-decoder/$file"
    test -f "$prefix/lib/kestrin-decoder/$file"
done
# The program finds every library it needs: the receivers are linked in, no module is loaded.
if ldd "$prefix/lib/kestrin-decoder/kestrin-decoder" | grep "not found"; then
    echo "the program needs libraries that are missing" >&2
    exit 1
fi
test -f "$prefix/share/man/man1/kestrin-decoder.1.gz"
test -f "$prefix/share/man/man1/kestrin-decode.1.gz"
# The operator's documents beside the program, with the pictures the user guide shows; the
# contributor's are not installed.
for document in README.md docs/user-guide.md docs/main-window.png docs/live-pass.png \
    docs/history-window.png docs/waterfall.png; do
    test -f "$prefix/lib/kestrin-decoder/$document"
done
for picture in $(grep -o '](\([a-z-]*\.png\))' "$prefix/lib/kestrin-decoder/docs/user-guide.md" | tr -d '()]'); do
    test -f "$prefix/lib/kestrin-decoder/docs/$picture"
done
if find "$prefix" -name CONTRIBUTING.md -o -name architecture.md | grep .; then
    echo "the contributor's documents are installed" >&2
    exit 1
fi
test -f "$prefix/share/doc/kestrin-decoder/copyright"
test -f "$prefix/share/icons/hicolor/48x48/apps/org.kestrin.CwTelemetryDecoder.png"

# The main window's title tells a started program from one stopped by a start-up message.
log="$prefix/program.log"
bash "$(dirname "$0")/with_x_server.sh" bash -c '
    "$1" >"$2" 2>&1 & pid=$!
    for _ in $(seq 100); do
        if xdotool search --onlyvisible --name "^Kestrin-2/-3 CW Telemetry Decoder" >/dev/null 2>&1; then
            kill $pid; echo "the installed program showed its window"; exit 0
        fi
        kill -0 $pid 2>/dev/null || { wait $pid; echo "the installed program ended early ($?):"; cat "$2"; exit 1; }
        sleep 0.2
    done
    kill $pid; echo "the installed program showed no window:"; cat "$2"; exit 1' _ "$prefix/bin/kestrin-decoder" "$log"
