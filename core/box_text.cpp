#include "core/box_text.h"

#include <algorithm>

namespace kestrin {
namespace {

constexpr std::string_view ReplacementCharacter = "\xEF\xBF\xBD";
constexpr std::string_view NoBreakSpace = "\xC2\xA0";

bool IsContinuation(unsigned char c) {
    return (c & 0xC0U) == 0x80U;
}

// Bytes of the valid, shortest-form UTF-8 sequence at `pos` (no surrogate, nothing beyond
// U+10FFFF); 0 when none starts there. Qt then replaces only the first byte and reads on from
// the next, so each byte of a broken sequence becomes a replacement character of its own.
std::size_t ValidSequenceAt(std::string_view text, std::size_t pos) {
    const auto lead = static_cast<unsigned char>(text[pos]);
    std::size_t size = 0;
    unsigned char low = 0x80;  // the range of the first continuation byte
    unsigned char high = 0xBF;
    if (lead < 0x80) return 1;
    if (lead >= 0xC2 && lead <= 0xDF) {
        size = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        size = 3;
        if (lead == 0xE0) low = 0xA0;   // shorter forms exist
        if (lead == 0xED) high = 0x9F;  // surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        size = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;  // beyond U+10FFFF
    } else {
        return 0;
    }
    if (text.size() - pos < size) return 0;
    const auto first = static_cast<unsigned char>(text[pos + 1]);
    if (first < low || first > high) return 0;
    for (std::size_t i = 2; i < size; ++i) {
        if (!IsContinuation(static_cast<unsigned char>(text[pos + i]))) return 0;
    }
    return size;
}

}  // namespace

std::string_view BoxLineText(std::string_view line, std::string& scratch) {
    const bool ascii = std::all_of(line.begin(), line.end(),
                                   [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    if (ascii) return line;
    scratch.clear();
    for (std::size_t pos = 0; pos < line.size();) {
        const std::size_t size = ValidSequenceAt(line, pos);
        if (size == 0) {
            scratch += ReplacementCharacter;
            ++pos;
            continue;
        }
        const std::string_view sequence = line.substr(pos, size);
        if (sequence == NoBreakSpace) {
            scratch += ' ';
        } else {
            scratch += sequence;
        }
        pos += size;
    }
    return scratch;
}

}  // namespace kestrin
