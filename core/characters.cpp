/*
 * Decodes one UTF-8 character at a byte offset and names the characters that do not show, for
 * messages to the operator. CharacterAt gives a code point and its length. InvisibleRange finds
 * that code point in a sorted table of ranges, whose entry either names it or leaves KindName to
 * name it by kind. ShownCharacter joins these: a byte starting no valid character appears as its
 * hexadecimal value, and a hidden character, other space or tab by name. Anything else is quoted
 * as written.
 */
#include "core/characters.h"

#include <algorithm>
#include <array>

namespace kestrin {
namespace {

// One closed range of code points: first and last both belong to it.
struct CodePointRange {
    char32_t first;
    char32_t last;
    std::string_view name;  // empty: named by its kind
};

// The characters an operator meets in pasted text, by name; the rest of each kind by the kind.
// Sorted, without overlaps.
constexpr std::array<CodePointRange, 37> InvisibleRanges = {{
    {0x0000, 0x0000, "NUL"},
    {0x0001, 0x0008, ""},
    {0x000A, 0x000A, "line feed"},
    {0x000B, 0x000B, "vertical tab"},
    {0x000C, 0x000C, "form feed"},
    {0x000D, 0x000D, "carriage return"},
    {0x000E, 0x001F, ""},
    {0x007F, 0x009F, ""},
    {0x00AD, 0x00AD, "soft hyphen"},
    {0x0300, 0x034E, ""},
    {0x034F, 0x034F, "combining grapheme joiner"},
    {0x0350, 0x036F, ""},
    {0x0483, 0x0489, ""},
    {0x061C, 0x061C, "Arabic letter mark"},
    {0x180B, 0x180D, "variation selector"},
    {0x180E, 0x180E, "Mongolian vowel separator"},
    {0x180F, 0x180F, "variation selector"},
    {0x1AB0, 0x1AFF, ""},
    {0x1DC0, 0x1DFF, ""},
    {0x200B, 0x200B, "zero-width space"},
    {0x200C, 0x200C, "zero-width non-joiner"},
    {0x200D, 0x200D, "zero-width joiner"},
    {0x200E, 0x200E, "left-to-right mark"},
    {0x200F, 0x200F, "right-to-left mark"},
    {0x202A, 0x202E, "direction embedding"},
    {0x2060, 0x2060, "word joiner"},
    {0x2061, 0x2064, ""},
    {0x2066, 0x2069, "direction isolate"},
    {0x206A, 0x206F, ""},
    {0x20D0, 0x20FF, ""},
    {0xFE00, 0xFE0F, "variation selector"},
    {0xFE20, 0xFE2F, ""},
    {0xFEFF, 0xFEFF, "zero-width no-break space"},
    {0xFFF9, 0xFFFB, ""},
    {0xE0001, 0xE0001, "language tag"},
    {0xE0020, 0xE007F, "tag character"},
    {0xE0100, 0xE01EF, "variation selector"},
}};

// The lookup below needs the ranges in order and apart.
static_assert([] {
    // Each range must run forward and start after the one before it ends. InvisibleRange searches
    // on `last` alone and would otherwise return the wrong range.
    for (std::size_t i = 0; i < InvisibleRanges.size(); ++i) {
        if (InvisibleRanges[i].first > InvisibleRanges[i].last) return false;
        if (i > 0 && InvisibleRanges[i - 1].last >= InvisibleRanges[i].first) return false;
    }
    return true;
}());

const CodePointRange* InvisibleRange(char32_t codePoint) {
    // Finds the first range whose last code point is not below codePoint, which contains it only
    // if that range also starts at or before it. U+2065 finds 0x2066 to 0x2069, which starts after
    // it, so the result is nullptr.
    const auto* it = std::lower_bound(
        InvisibleRanges.begin(), InvisibleRanges.end(), codePoint,
        [](const CodePointRange& range, char32_t value) { return range.last < value; });
    return it != InvisibleRanges.end() && it->first <= codePoint ? &*it : nullptr;
}

// Combining marks take the place of the character before them.
bool IsCombiningMark(char32_t c) {
    return (c >= 0x0300 && c <= 0x036F) || (c >= 0x0483 && c <= 0x0489) ||
           (c >= 0x1AB0 && c <= 0x1AFF) || (c >= 0x1DC0 && c <= 0x1DFF) ||
           (c >= 0x20D0 && c <= 0x20FF) || (c >= 0xFE20 && c <= 0xFE2F);
}

std::string_view KindName(char32_t c) {
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) return "control character";
    if (IsCombiningMark(c)) return "combining mark";
    // Other spaces have no range in the table, so CodePointName reaches this for them and gives,
    // say, 'U+00A0 space'.
    if (IsOtherSpace(c)) return "space";
    return "format character";
}

constexpr bool IsContinuationByte(unsigned char c) {
    return (c & 0xC0U) == 0x80U;
}

// Writes exactly `digits` digits, most significant first and zero-padded, dropping higher bits:
// Hex(0xAD, 4) is "00AD".
std::string Hex(std::uint32_t value, int digits) {
    constexpr std::string_view hex = "0123456789ABCDEF";
    std::string text;
    for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4)
        text += hex[(value >> static_cast<unsigned>(shift)) & 0xFU];
    return text;
}

}  // namespace

// Expects pos inside the line. The lead byte's low bits start the value and each continuation byte
// adds six more. A bad lead, a sequence cut off at the line's end, a missing continuation byte, an
// overlong form, a surrogate or anything past U+10FFFF gives an empty reading. 'C2 A0' gives 0x02
// << 6 | 0x20 = 0xA0 in two bytes; 'E0 80 80' gives 0, below 0x800, and is refused.
LineCharacter CharacterAt(std::string_view line, std::size_t pos) {
    const auto lead = static_cast<unsigned char>(line[pos]);
    if (lead < 0x80) return {lead, 1};
    std::size_t size = 0;
    char32_t value = 0;
    char32_t lowest = 0;  // shorter forms are no character
    if (lead >= 0xC2 && lead <= 0xDF) {
        size = 2;
        value = lead & 0x1FU;
        lowest = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        size = 3;
        value = lead & 0x0FU;
        lowest = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        size = 4;
        value = lead & 0x07U;
        lowest = 0x10000;
    } else {
        return {};
    }
    if (line.size() - pos < size) return {};
    for (std::size_t i = 1; i < size; ++i) {
        const auto c = static_cast<unsigned char>(line[pos + i]);
        if (!IsContinuationByte(c)) return {};
        value = value << 6U | (c & 0x3FU);
    }
    if (value < lowest || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return {};
    return {value, size};
}

bool IsInvisible(char32_t codePoint) {
    return codePoint != U'\t' && InvisibleRange(codePoint) != nullptr;
}

bool IsOtherSpace(char32_t c) {
    return c == 0x00A0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x202F ||
           c == 0x205F || c == 0x3000;
}

std::string CodePointName(char32_t codePoint) {
    // Five digits only above U+FFFF: 'U+E0001 language tag' but 'U+200B zero-width space'.
    std::string text = "U+" + Hex(codePoint, codePoint > 0xFFFF ? 5 : 4) + " ";
    const CodePointRange* range = InvisibleRange(codePoint);
    text += range != nullptr && !range->name.empty() ? range->name : KindName(codePoint);
    return text;
}

// Only the first character of the view is shown. An ASCII letter comes back quoted, as 'O', and a
// byte that starts no character as 'byte 0xFF'.
std::string ShownCharacter(std::string_view character) {
    if (character.empty()) return {};
    const LineCharacter c = CharacterAt(character, 0);
    if (c.codePoint == LineCharacter::NoCodePoint) {
        return "byte 0x" + Hex(static_cast<unsigned char>(character[0]), 2);
    }
    if (IsInvisible(c.codePoint) || IsOtherSpace(c.codePoint) || c.codePoint == U'\t')
        return c.codePoint == U'\t' ? std::string("a tab") : CodePointName(c.codePoint);
    return "'" + std::string(character.substr(0, c.size)) + "'";
}

}  // namespace kestrin
