/*
 * Parses conf.ini's key-value lines over a Configuration of defaults, and reads the file when it
 * is there. Besides the screenshot, FLDIGI and AUDIO keys, the submission keys are routed through
 * SidsKey, which returns a pointer into the SidsKeys member so that a single assignment serves all
 * of them. Every value is kept as the file's raw bytes, trimmed of blanks; nothing here checks or
 * decodes it.
 */
#include "settings/configuration.h"

#include <algorithm>

#include "core/file_bytes.h"
#include "core/text_lines.h"

namespace kestrin {
namespace {

// Only U+0020 is trimmed; a tab is part of the key or value.
std::string_view TrimBlanks(std::string_view text) {
    const std::size_t first = text.find_first_not_of(' ');
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

std::string UpperCase(std::string_view text) {
    std::string upper(text);
    std::transform(upper.begin(), upper.end(), upper.begin(), [](char c) {
        return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    });
    return upper;
}

// The submission key of this name, or null.
std::string* SidsKey(SidsKeys& keys, std::string_view key) {
    // The key comes here already upper-cased, so "sids_url" matches too; the pointer into keys
    // stays valid only while that SidsKeys lives.
    if (key == "SIDS_URL") return &keys.urls;
    if (key == "CALLSIGN") return &keys.callsign;
    if (key == "LATITUDE") return &keys.latitude;
    if (key == "LONGITUDE") return &keys.longitude;
    if (key == "LOCATOR") return &keys.locator;
    if (key == "NORAD") return &keys.norad;
    if (key == "NORAD_KESTRIN2") return &keys.noradKestrin2;
    if (key == "NORAD_KESTRIN3") return &keys.noradKestrin3;
    // Null sends the line on to be ignored, as every unknown key is.
    return nullptr;
}

}  // namespace

Configuration ParseConfiguration(std::string_view text, Configuration settings) {
    ForEachLine(text, [&settings](std::string_view line) {
        if (line.empty() || line.front() == '#') return;
        const std::size_t equals = line.find('=');
        if (equals == std::string_view::npos) return;
        // Blanks around the key are trimmed before the case is folded: " image_path " matches
        // "IMAGE_PATH".
        const std::string key = UpperCase(TrimBlanks(line.substr(0, equals)));
        const std::string_view value = TrimBlanks(line.substr(equals + 1));
        if (key == "IMAGE_PATH") {
            // Keys match in any case; the path keeps its case for case-sensitive file systems.
            settings.imagePath = std::string(value);
            settings.imagePathSet = true;
        } else if (key == "SCREENSHOT") {
            // Only "YES" in any letter case shows the button; an empty value hides it.
            settings.screenshotButtonVisible = UpperCase(value) == "YES";
        } else if (key == "FLDIGI") {
            // FLDIGI and AUDIO are stored as written; whoever uses them later checks them.
            settings.fldigiAddress = std::string(value);
        } else if (key == "AUDIO") {
            settings.soundDevice = std::string(value);
        } else if (std::string* sids = SidsKey(settings.sids, key)) {
            *sids = std::string(value);
        }
    });
    return settings;
}

ConfigurationReading ReadConfiguration(const std::filesystem::path& file, Configuration defaults) {
    std::error_code ec;
    // A file that cannot be checked for is taken as missing and gives no failure.
    if (!std::filesystem::exists(file, ec)) return {std::move(defaults), std::nullopt};
    FileBytes read = ReadFileBytes(file);
    if (read.failure) return {std::move(defaults), std::move(read.failure)};
    return {ParseConfiguration(read.bytes, std::move(defaults)), std::nullopt};
}

}  // namespace kestrin
