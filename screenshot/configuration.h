#pragma once
// The optional "conf.ini" beside the program: where screenshots go, whether the screenshot
// button is offered and which fldigi to follow. Plain C++, so the parsing can be tested and
// fuzzed on its own.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace kestrin {

inline constexpr std::string_view ConfigurationFileName = "conf.ini";

struct Configuration {
    std::string ImagePath;  // prefix of screenshot file names
    bool ScreenshotButtonVisible = true;
    bool ImagePathSet = false;       // an IMAGE_PATH line was read, so ImagePath is no default
    std::string FldigiAddress = {};  // "host:port" of the fldigi to follow; empty when none
};

// fldigi's own default for its XML-RPC interface.
inline constexpr std::uint16_t FldigiDefaultPort = 7362;

struct HostPort {
    std::string host;
    std::uint16_t port = 0;

    bool operator==(const HostPort&) const = default;
};

// "host:port", "[IPv6]:port", or a host alone with the default port; nothing when the text is
// none of these (empty, a blank or control character, a port outside 1-65535).
std::optional<HostPort> ParseHostPort(std::string_view text, std::uint16_t defaultPort);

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
