#pragma once
// The pieces of the near-miss reading that its explanations and suggestions read again: a line
// is read on every keystroke and explained only when the operator asks, so a reading keeps no
// more than its reason and the explanation finds the rest in the line.

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "core/beacon_line.h"

namespace kestrin::near_miss {

constexpr bool IsDecimalDigit(char c) {
    return c >= '0' && c <= '9';
}

constexpr bool IsHexDigit(char c) {
    return IsDecimalDigit(c) || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

constexpr bool IsAsciiAlnum(char c) {
    return IsDecimalDigit(c) || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

constexpr bool IsTagLetter(char c) {
    return c == 'S' || c == 's';
}

// Letters that obviously stand for a digit in a byte: O for 0, I and l for 1.
constexpr bool IsObviousDigit(char c) {
    return c == 'O' || c == 'o' || c == 'I' || c == 'i' || c == 'l';
}

// The characters that stand for a tag's 1 or 2 in a misread tag ('SI', 'Sl', 'S!', 'SZ'); 0 for
// any other.
constexpr char MisreadTagDigit(char c) {
    switch (c) {
        case 'I':
        case 'i':
        case 'l':
        case '!':
        case '|':
            return '1';
        case 'Z':
        case 'z':
            return '2';
        default:
            return 0;
    }
}

// Whether the line holds a tab or a character that does not show.
bool HasTabOrInvisible(std::string_view line);

// The line with tabs as blanks and without characters that do not show: the line as the
// operator sees it. The line itself when it holds none of them; otherwise built in `scratch`.
std::string_view SeenLine(std::string_view line, std::string& scratch);

// Reads a line without tabs and invisible characters that is no frame.
LineReading ReadSeenLine(std::string_view line);

// ReadNoFrameLine of a line known to hold only ASCII characters from blank to '~'.
LineReading ReadPrintableLine(std::string_view line);

// The first eight letters and digits after a frame tag that starts the line, passing over
// anything else; `end` is where the eighth ends. found is false when the line starts with no
// frame tag or holds fewer.
struct FrameBody {
    bool found = false;
    bool marks = false;  // something other than blanks passed over before the eighth
    char tagDigit = 0;
    std::size_t tagEnd = 0;  // just past the tag's digit
    std::array<char, 8> chars{};
    std::size_t end = 0;
};
FrameBody BodyAfterTag(std::string_view line);

// Where the first non-blank character stands; the line's size when there is none.
std::size_t FirstNonBlank(std::string_view line);

}  // namespace kestrin::near_miss
