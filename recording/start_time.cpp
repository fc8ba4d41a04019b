/*
 * Finds the first date and time written in a file name, as in "pass_20240314-194107.wav" or
 * "2024-03-14T19:41:07", and returns it as seconds since the epoch. ReadAt reads four-digit year,
 * two-digit month, day, hour, minute and second, each optionally followed by one separator
 * character.
 */
#include "recording/start_time.h"

#include <cctype>

namespace kestrin::recording {

namespace {

bool Digit(char c) {
    return std::isdigit(static_cast<unsigned char>(c)) != 0;
}

// Reads `count` digits at `at`, moving past them.
std::optional<int> Number(std::string_view text, std::size_t& at, std::size_t count) {
    // On failure `at` is not moved. ReadAt holds its own copy anyway.
    if (at + count > text.size()) return std::nullopt;
    int value = 0;
    for (std::size_t i = 0; i < count; ++i) {
        if (!Digit(text[at + i])) return std::nullopt;
        value = value * 10 + (text[at + i] - '0');
    }
    at += count;
    return value;
}

void Skip(std::string_view text, std::size_t& at, std::string_view separators) {
    if (at < text.size() && separators.find(text[at]) != std::string_view::npos) ++at;
}

std::optional<std::chrono::sys_seconds> ReadAt(std::string_view text, std::size_t at) {
    const auto year = Number(text, at, 4);
    Skip(text, at, "-");
    const auto month = Number(text, at, 2);
    Skip(text, at, "-");
    const auto day = Number(text, at, 2);
    if (!year || !month || !day || at >= text.size()) return std::nullopt;
    // A separator is required between date and time. In "20240314-194107" it is the '-'.
    if (std::string_view("Tt_ -").find(text[at]) == std::string_view::npos) return std::nullopt;
    ++at;
    const auto hour = Number(text, at, 2);
    Skip(text, at, "-:");
    const auto minute = Number(text, at, 2);
    Skip(text, at, "-:");
    const auto second = Number(text, at, 2);
    if (!hour || !minute || !second) return std::nullopt;
    // A longer run of digits is something else (a frequency, a count).
    if (at < text.size() && Digit(text[at])) return std::nullopt;
    using namespace std::chrono;
    const year_month_day date{std::chrono::year(*year),
                              std::chrono::month(static_cast<unsigned>(*month)),
                              std::chrono::day(static_cast<unsigned>(*day))};
    // date.ok rejects days such as 30 February. Times past 23:59:59 are refused too.
    if (!date.ok() || *year < 1970 || *hour > 23 || *minute > 59 || *second > 59)
        return std::nullopt;
    return sys_days(date) + hours(*hour) + minutes(*minute) + seconds(*second);
}

}  // namespace

std::optional<std::chrono::sys_seconds> StartFromName(std::string_view fileName) {
    for (std::size_t at = 0; at + 14 <= fileName.size(); ++at) {
        // Candidates starting in the middle of a run of digits are passed over, so a date is only
        // taken from the start of its number.
        if (at > 0 && Digit(fileName[at - 1])) continue;  // inside a longer number
        if (const auto start = ReadAt(fileName, at)) return start;
    }
    return std::nullopt;
}

}  // namespace kestrin::recording
