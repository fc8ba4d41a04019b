#!/usr/bin/env bash
# Installs the Debian packages that are missing for one purpose:
#   install-deps.sh run    building and running the program (`make run`)
#   install-deps.sh test   that, and everything the tests, the benchmarks, packaging, the checks
#                          and `make format` need (`make test`)
# Every package that a find_package, a find_program or a test command needs is named directly:
# installs go without recommended packages, so a package another one only recommends would be
# missing (Qt Charts' CMake package needs libqt6opengl6-dev, which qt6-base-dev only recommends).
# A new dependency goes into the list of the first purpose that needs it.
set -euo pipefail

run_packages=(
    # the build
    cmake ninja-build g++ make pkg-config
    # find_package(Qt6): Widgets and Gui; Charts, which needs OpenGL; Svg, with which the build
    # draws the program's pictures
    qt6-base-dev libqt6opengl6-dev libgl-dev qt6-charts-dev qt6-svg-dev
    # the program at run time: the X11 platform plugin, the fonts the window falls back to
    qt6-qpa-plugins fonts-liberation2 fonts-dejavu-core
    # pkg_check_modules(sndfile): recordings (WAV, FLAC, OGG/Vorbis) for the decoders
    libsndfile1-dev
    # find_package(Qt6 Multimedia): the sound card's inputs listed
    qt6-multimedia-dev
    # pkg_check_modules(libpulse): the sound server's own API (LGPL-2.1+, packaged by Debian),
    # which lists the monitor sources Qt Multimedia hides, so an SDR program's output can be
    # chosen, and gives the real headers for the recording; PipeWire's PulseAudio service
    # answers it too
    libpulse-dev
    # pkg_check_modules(libcurl): kestrin-decode --sids posts frames over HTTP and HTTPS; the
    # OpenSSL flavour, as Qt Network's TLS in the window uses OpenSSL too
    libcurl4-openssl-dev
    # find_package(SQLite3): the history archive of every received frame; SQLite is public
    # domain, packaged by Debian, and its C API has stayed stable for two decades
    libsqlite3-dev
    # pkg_check_modules(libpng): kestrin-decode --waterfall writes a recording's waterfall as a
    # PNG file; libpng is the PNG reference library, under the libpng licence, packaged by Debian
    # and maintained
    libpng-dev
)

test_packages=(
    # find_package(GTest); find_package(benchmark) for `make bench`
    googletest libgtest-dev libgmock-dev libbenchmark-dev
    # the CSV test's German locale (localedef)
    locales
    # window and installed-program tests: find_program(Xvfb), xdotool, desktop-file-validate,
    # appstreamcli; xauth for xvfb-run
    xvfb xauth xdotool desktop-file-utils appstream
    # make package (cpack runs dpkg-shlibdeps) and its test (lintian; fakeroot for dpkg --root
    # when not run as root)
    dpkg-dev lintian fakeroot
    # the stand-in telemetry servers' HTTPS certificate, made at test time
    openssl
    # fuzz harnesses (clang++ with libFuzzer), make format and the checks of `make test`;
    # python3 for the keys of clang-tidy's files checked before (scripts/tidy_keys.py)
    clang libclang-rt-14-dev clang-format clang-tidy python3
    # a compiler cache kept between runs of `make test`
    ccache
    # the live-pass test: a real fldigi hearing generated CW through a private PulseAudio, in
    # network and IPC namespaces of its own (unshare, ip)
    fldigi pulseaudio pulseaudio-utils ebook2cw sox util-linux iproute2
)

case ${1:-} in
    run) packages=("${run_packages[@]}") ;;
    test) packages=("${run_packages[@]}" "${test_packages[@]}") ;;
    *)
        echo "usage: $0 run|test" >&2
        exit 2
        ;;
esac

if ! command -v dpkg-query >/dev/null 2>&1; then
    echo "install-deps: not a Debian-like system; install the equivalents of: ${packages[*]}" >&2
    exit 0
fi

missing=()
for p in "${packages[@]}"; do
    status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
    [[ $status == "install ok installed" ]] || missing+=("$p")
done
((${#missing[@]})) || exit 0

echo "install-deps: installing ${missing[*]}"
sudo_=()
[[ $(id -u) == 0 ]] || sudo_=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${sudo_[@]}" apt-get -o DPkg::Lock::Timeout=600 update -qq
"${sudo_[@]}" apt-get -o DPkg::Lock::Timeout=600 install -y -qq --no-install-recommends "${missing[@]}"
