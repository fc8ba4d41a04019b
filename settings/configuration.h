#pragma once
// The optional "conf.ini" beside the program: where screenshots go, whether the screenshot
// button is offered and which fldigi to follow. Plain C++, so the parsing can be tested and
// fuzzed on its own.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/sids.h"

namespace kestrin {

inline constexpr std::string_view ConfigurationFileName = "conf.ini";

// The file's keys as read, in the file's bytes; settings.h decodes them for the window.
struct Configuration {
    std::string imagePath;                // IMAGE_PATH: prefix of screenshot file names
    bool screenshotButtonVisible = true;  // SCREENSHOT
    bool imagePathSet = false;            // an IMAGE_PATH line was read, so imagePath is no default
    std::string fldigiAddress = {};  // FLDIGI: "host:port" of the fldigi to follow; empty: none
    std::string soundDevice = {};    // AUDIO: the input device to listen to; empty: none
    // SIDS_URL, CALLSIGN, LATITUDE, LONGITUDE, LOCATOR, NORAD, NORAD_KESTRIN2, NORAD_KESTRIN3:
    // where frames go, checked later
    SidsKeys sids = {};
};

// Applies the key-value lines of text to defaults, line by line: "#" comments, empty lines and
// lines without "=" are passed over, unknown keys ignored, a later line overrides an earlier one.
Configuration ParseConfiguration(std::string_view text, Configuration defaults);

struct ConfigurationReading {
    Configuration settings;
    std::optional<std::string> failure;  // why a file that is there could not be read
};

// Reads the file; a missing, unreadable or empty file leaves the defaults. The file is optional,
// so only a file that is there and cannot be read is a failure.
ConfigurationReading ReadConfiguration(const std::filesystem::path& file, Configuration defaults);

}  // namespace kestrin
