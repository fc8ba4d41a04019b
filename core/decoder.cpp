#include "core/decoder.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "core/numbers.h"
#include "core/text_lines.h"

namespace kestrin {
namespace {

// The text box hands us UTF-8, and a frame line is counted in characters, not bytes.
bool IsContinuationByte(unsigned char c) {
    return (c & 0xC0U) == 0x80U;
}

double ChannelValue(const ConvRow& row, int raw, ValueRule rule) {
    switch (rule) {
        case ValueRule::Raw:
            return raw;
        case ValueRule::ColA:
            return row.ColA;
        case ValueRule::ColC:
            return row.ColC;
        case ValueRule::ColD:
            return row.ColD;
    }
    return 0.0;
}

// Where each of the eight characters after the tag starts in the line, plus the line's end.
using ByteStarts = std::array<std::size_t, FrameLineLength - 2 + 1>;

void StoreFrame(Module1& module, FrameKind kind, std::string_view line, const ByteStarts& starts) {
    int& count = kind == FrameKind::S1 ? module.S1Count : module.S2Count;
    ++count;
    FrameValues* slot = Frames(module, kind).Slot(count);
    if (slot == nullptr) return;  // counted, but past the last slot
    for (const ChannelInfo& channel : ChannelTable) {
        if (channel.kind != kind) continue;
        // The byte's two characters and the blanks around them: the hexadecimal reading skips
        // blanks, so this reads the same as the two characters of the normalised line.
        const auto first = static_cast<std::size_t>(channel.firstChar - 3);
        const std::string_view pair = line.substr(starts[first], starts[first + 2] - starts[first]);
        const std::int32_t raw = HexToLong(pair);
        if (raw < 0 || raw >= ConvRowCount) continue;
        const ConvRow& row = module.ConvTable[static_cast<std::size_t>(raw)];
        (*slot)[static_cast<std::size_t>(channel.index)] = ChannelValue(row, raw, channel.rule);
    }
}

std::size_t SkipBlanks(std::string_view line, std::size_t pos) {
    while (pos < line.size() && line[pos] == ' ') ++pos;
    return pos;
}

// A frame line, upper-cased and without blanks, is the tag and exactly eight more characters.
// The tag is checked first, so operator notes cost only a couple of reads. A stray continuation
// byte in broken UTF-8 belongs to the character before it, so "S" or "1" followed by one is no
// tag character.
void DecodeLine(Module1& module, std::string_view line) {
    std::size_t pos = SkipBlanks(line, 0);
    if (pos == line.size() || (line[pos] != 'S' && line[pos] != 's')) return;
    pos = SkipBlanks(line, pos + 1);
    if (pos == line.size() || (line[pos] != '1' && line[pos] != '2')) return;
    const FrameKind kind = line[pos] == '1' ? FrameKind::S1 : FrameKind::S2;

    // Counts the characters after the tag without a branch per byte: every byte writes its
    // offset into the slot of the character being counted, so each slot ends up holding the
    // offset of the first byte of its character.
    ByteStarts starts{};
    std::size_t count = 0;
    bool tagContinues = false;
    for (++pos; pos < line.size(); ++pos) {
        const auto c = static_cast<unsigned char>(line[pos]);
        starts[std::min(count, starts.size() - 1)] = pos;
        tagContinues |= count == 0 && IsContinuationByte(c);
        count += static_cast<std::size_t>(c != ' ' && !IsContinuationByte(c));
    }
    if (count != starts.size() - 1 || tagContinues) return;
    starts.back() = line.size();
    StoreFrame(module, kind, line, starts);
}

}  // namespace

void DecodeBeaconText(Module1& module, std::string_view text) {
    module.S1Count = 0;
    module.S2Count = 0;
    ForEachLine(text, [&module](std::string_view line) { DecodeLine(module, line); });
}

std::int32_t HexToLong(std::string_view text) {
    NumberReading reading;
    const bool hexPrefix = text.size() >= 2 && text[0] == '&' && (text[1] == 'H' || text[1] == 'h');
    if (hexPrefix) {
        reading = ReadNumber(text);
    } else if (text.size() >= 2 && text[0] == '0' && (text[1] == 'X' || text[1] == 'x')) {
        reading = ReadHexDigits(text.substr(2));
    } else {
        reading = ReadHexDigits(text);
    }
    if (!reading.ok() || !std::isfinite(reading.value)) return 0;
    return static_cast<std::int32_t>(reading.value);
}

}  // namespace kestrin
