/*
 * Reads conf.ini's key-value text into a Configuration, and reads "host:port" text into a
 * HostPort. ReadConfiguration checks that the file is there, reads its bytes and hands them to
 * ParseConfiguration. ParseConfiguration walks the lines and overwrites fields of the defaults it
 * was given by value, so a key absent from the file keeps its default. ParseHostPort is not called
 * by the parser, so FLDIGI is kept as written until something parses it.
 */
#include "screenshot/configuration.h"

#include <algorithm>

#include "core/file_bytes.h"
#include "core/text_lines.h"

namespace kestrin {
namespace {

// Only U+0020 is trimmed; a tab is part of the key or value.
std::string_view TrimBlanks(std::string_view text) {
    const std::size_t first = text.find_first_not_of(' ');
    if (first == std::string_view::npos) return {};
    // find_last_not_of cannot fail here, because a non-blank was already found; "  a b  " gives
    // first 2 and last 4, so substr(2, 3) is "a b".
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

std::string UpperCase(std::string_view text) {
    std::string upper(text);
    std::transform(upper.begin(), upper.end(), upper.begin(), [](char c) {
        // Only ASCII letters change and other bytes pass through, so the ASCII key names match
        // whatever encoding the file was saved in.
        return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    });
    return upper;
}

std::optional<std::uint16_t> ParsePort(std::string_view digits) {
    // Five digits at most keep the sum far from unsigned overflow; "65536" still gets through the
    // loop and is refused after it.
    if (digits.empty() || digits.size() > 5) return std::nullopt;
    unsigned port = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9') return std::nullopt;
        port = port * 10 + static_cast<unsigned>(c - '0');
    }
    // Leading zeros count toward the five digits, so "00080" gives 80 but "000080" is refused.
    if (port == 0 || port > 65535) return std::nullopt;
    return static_cast<std::uint16_t>(port);
}

bool IsHostName(std::string_view host) {
    return !host.empty() && std::none_of(host.begin(), host.end(), [](char c) {
        // A bracket left in the host after parsing, as in "a]b:1", makes the whole text invalid.
        return static_cast<unsigned char>(c) <= ' ' || c == 0x7F || c == '[' || c == ']';
    });
}

}  // namespace

std::optional<HostPort> ParseHostPort(std::string_view text, std::uint16_t defaultPort) {
    std::string_view host = text;
    std::optional<std::uint16_t> port = defaultPort;
    // "[::1]:80" gives close 4, host "::1" and rest ":80"; "[::1]" keeps the default port;
    // "[::1]x" gives no port and so no result.
    if (text.starts_with('[')) {
        const std::size_t close = text.find(']');
        if (close == std::string_view::npos) return std::nullopt;
        host = text.substr(1, close - 1);
        const std::string_view rest = text.substr(close + 1);
        if (!rest.empty()) port = rest.starts_with(':') ? ParsePort(rest.substr(1)) : std::nullopt;
    } else if (const std::size_t colon = text.find(':');
               colon != std::string_view::npos && colon == text.rfind(':')) {
        // One colon parts host and port; more than one are an IPv6 address without a port.
        host = text.substr(0, colon);
        // An empty or non-numeric port, as in "host:", makes the whole text invalid rather than
        // falling back to the default.
        port = ParsePort(text.substr(colon + 1));
    }
    // The host is checked last, so "[]" and ":80" fail here on an empty host.
    if (!port || !IsHostName(host)) return std::nullopt;
    return HostPort{std::string(host), *port};
}

Configuration ParseConfiguration(std::string_view text, Configuration settings) {
    ForEachLine(text, [&settings](std::string_view line) {
        // Only a '#' in the first column starts a comment.
        if (line.empty() || line.front() == '#') return;
        // The first '=' splits the line, so a value may itself hold '=': "IMAGE_PATH=/a=b" stores
        // "/a=b".
        const std::size_t equals = line.find('=');
        if (equals == std::string_view::npos) return;
        const std::string key = UpperCase(TrimBlanks(line.substr(0, equals)));
        const std::string_view value = TrimBlanks(line.substr(equals + 1));
        if (key == "IMAGE_PATH") {
            // Keys match in any case; the path keeps its case for case-sensitive file systems.
            settings.ImagePath = std::string(value);
            // An empty value still counts as set, so "IMAGE_PATH=" gives an empty prefix instead
            // of the default.
            settings.ImagePathSet = true;
        } else if (key == "SCREENSHOT") {
            // "yes" in any letter case, blanks trimmed, shows the button; any other value, an
            // empty one included, hides it.
            settings.ScreenshotButtonVisible = UpperCase(value) == "YES";
        } else if (key == "FLDIGI") {
            settings.FldigiAddress = std::string(value);
        }
    });
    return settings;
}

ConfigurationReading ReadConfiguration(const std::filesystem::path& file, Configuration defaults) {
    std::error_code ec;
    // The error_code overload does not throw; when existence cannot be told it returns false, so
    // that case is taken as a missing file with no failure.
    if (!std::filesystem::exists(file, ec)) return {std::move(defaults), std::nullopt};
    FileBytes read = ReadFileBytes(file);
    if (read.failure) return {std::move(defaults), std::move(read.failure)};
    // The defaults are moved in and come back with the file's keys applied over them.
    return {ParseConfiguration(read.bytes, std::move(defaults)), std::nullopt};
}

}  // namespace kestrin
