#pragma once
// The command line of kestrin-decode: [--table FILE] [--check] [--audio [--lines]] [FILE...],
// and with --audio the frames sent to the satellite team's servers: --sids URL --callsign CALL
// --norad N (--locator LOC | --lat DEG --lon DEG) [--start UTC] [--cacert FILE] [--dry-run];
// with --audio, --archive FILE adds the frames to a history archive, and --waterfall PNG writes
// one recording's waterfall.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/sids.h"

namespace kestrin::cli {

// The name of standard input among the inputs, as on most command lines.
inline constexpr std::string_view StandardInputArgument = "-";

struct Arguments {
    std::optional<std::string> table;  // none: the table where the window program finds it
    bool check = false;
    bool audio = false;  // the inputs are recordings
    bool lines = false;  // with audio: the copy as text lines instead of CSV
    bool help = false;
    bool version = false;
    std::vector<std::string> inputs;  // none: standard input alone
    // --sids and what goes with it: the keys as given (core/sids.h checks them), the
    // recording's start, a certificate file to trust instead of the system's, printing the
    // requests instead of sending them.
    bool sids = false;
    SidsKeys sidsKeys;
    std::optional<std::string> start;
    std::optional<std::string> caFile;
    bool dryRun = false;
    // With audio: the history archive every frame with a received time is added to.
    std::optional<std::string> archive;
    // With audio and one recording: where its waterfall goes, as a PNG file.
    std::optional<std::string> waterfall;
};

// Fills `parsed` from the arguments after the program name; the usage error in words when they
// are not understood.
std::optional<std::string> ParseArguments(const std::vector<std::string_view>& args,
                                          Arguments& parsed);

}  // namespace kestrin::cli
