#pragma once
// Characters of a line as the operator sees them: read from UTF-8, told apart into those that
// show and those that do not, and named so that a reason can point at one. A soft hyphen, a
// zero-width space or a combining mark pasted from a web page or a chat makes a frame line no
// frame while the line looks perfect; quoting such a character shows nothing, so it is named by
// its code point.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kestrin {

// One character of a line: its code point, and how many bytes of the line it takes. A byte
// that starts no valid UTF-8 sequence is a character of its own, with no code point.
struct LineCharacter {
    static constexpr char32_t NoCodePoint = 0xFFFFFFFF;
    char32_t codePoint = NoCodePoint;
    std::size_t size = 1;
};

// The character at `pos` (pos < line.size()).
LineCharacter CharacterAt(std::string_view line, std::size_t pos);

// Characters that take no room on the screen and are no blank: control characters but the tab
// (NUL, CR, DEL, C1 controls), format characters (soft hyphen, zero-width space and joiners,
// direction marks, the byte order mark, variation selectors, tag characters) and combining
// marks.
bool IsInvisible(char32_t codePoint);

// Blanks other than U+0020: the box keeps a thin or an ideographic space as it is.
bool IsOtherSpace(char32_t codePoint);

// "U+00AD soft hyphen", "U+0301 combining mark", "U+0000 NUL".
std::string CodePointName(char32_t codePoint);

// A character as a reason shows it: quoted when it shows ("'-'"), named when it does not
// ("U+200B zero-width space"), its bytes as hexadecimal when it is no UTF-8 ("byte 0xFF").
std::string ShownCharacter(std::string_view character);

}  // namespace kestrin
