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

std::size_t SkipBlanks(std::string_view line, std::size_t pos) {
    while (pos < line.size() && line[pos] == ' ') ++pos;
    return pos;
}

// A frame line, upper-cased and without blanks, is the tag and exactly eight more characters.
// The tag is checked first, so operator notes cost only a couple of reads. A stray continuation
// byte in broken UTF-8 belongs to the character before it, so "S" or "1" followed by one is no
// tag character. Returns where the characters after the tag begin, or nothing.
std::optional<std::size_t> FrameBody(std::string_view line, FrameKind& kind) {
    std::size_t pos = SkipBlanks(line, 0);
    if (pos == line.size() || (line[pos] != 'S' && line[pos] != 's')) return std::nullopt;
    pos = SkipBlanks(line, pos + 1);
    if (pos == line.size() || (line[pos] != '1' && line[pos] != '2')) return std::nullopt;
    kind = line[pos] == '1' ? FrameKind::S1 : FrameKind::S2;
    const std::size_t body = pos + 1;
    pos = SkipBlanks(line, body);
    if (pos < line.size() && IsContinuationByte(static_cast<unsigned char>(line[pos])))
        return std::nullopt;

    // Characters are the bytes that are neither blanks nor continuation bytes; counted without a
    // branch per byte.
    std::size_t count = 0;
    for (; pos < line.size(); ++pos) {
        const auto c = static_cast<unsigned char>(line[pos]);
        count += static_cast<std::size_t>(c != ' ' && !IsContinuationByte(c));
    }
    if (count != FrameLineLength - 2) return std::nullopt;
    return body;
}

// Where each of the eight characters after the tag starts, plus the line's end. Every byte
// writes its offset into the slot of the character being counted, so each slot ends up holding
// the offset of the first byte of its character.
ByteStarts LocateBytes(std::string_view line, std::size_t body) {
    ByteStarts starts{};
    std::size_t count = 0;
    for (std::size_t pos = body; pos < line.size(); ++pos) {
        const auto c = static_cast<unsigned char>(line[pos]);
        starts[std::min(count, starts.size() - 1)] = pos;
        count += static_cast<std::size_t>(c != ' ' && !IsContinuationByte(c));
    }
    starts.back() = line.size();
    return starts;
}

// Each byte's two characters with the blanks around them: the hexadecimal reading skips blanks,
// so this reads the same as the two characters of the normalised line. Two characters hold at
// most two hexadecimal digits, so every byte is 0 to 255.
std::array<std::uint8_t, 4> ReadBytes(std::string_view line, const ByteStarts& starts) {
    std::array<std::uint8_t, 4> raw{};
    for (std::size_t byte = 0; byte < raw.size(); ++byte) {
        const std::size_t first = starts[2 * byte];
        raw[byte] =
            static_cast<std::uint8_t>(HexToLong(line.substr(first, starts[2 * byte + 2] - first)));
    }
    return raw;
}

void StoreBytes(const ConversionRows& table, FrameKind kind, const std::array<std::uint8_t, 4>& raw,
                FrameValues& slot) {
    for (const ChannelInfo& channel : ChannelTable) {
        if (channel.kind != kind) continue;
        const std::uint8_t value = raw[static_cast<std::size_t>(channel.byte - 1)];
        slot[static_cast<std::size_t>(channel.index)] =
            ChannelValue(table[value], value, channel.rule);
    }
}

// Counts one more frame of the kind; its slot, or null past the last slot.
FrameValues* NextSlot(Module1& module, FrameKind kind) {
    int& count = kind == FrameKind::S1 ? module.S1Count : module.S2Count;
    return Frames(module, kind).Slot(++count);
}

void DecodeLine(Module1& module, std::string_view line) {
    FrameKind kind{};
    const std::optional<std::size_t> body = FrameBody(line, kind);
    if (!body) return;
    // Frames past the last slot are counted, not read.
    if (FrameValues* slot = NextSlot(module, kind)) {
        StoreBytes(module.ConvTable, kind, ReadBytes(line, LocateBytes(line, *body)), *slot);
    }
}

}  // namespace

void DecodeBeaconText(Module1& module, std::string_view text) {
    module.S1Count = 0;
    module.S2Count = 0;
    ForEachLine(text, [&module](std::string_view line) { DecodeLine(module, line); });
}

std::optional<FrameLine> ReadFrameLine(std::string_view line) {
    FrameKind kind{};
    const std::optional<std::size_t> body = FrameBody(line, kind);
    if (!body) return std::nullopt;
    return FrameLine{kind, ReadBytes(line, LocateBytes(line, *body))};
}

void AddFrame(Module1& module, const FrameLine& frame) {
    if (FrameValues* slot = NextSlot(module, frame.kind)) {
        StoreBytes(module.ConvTable, frame.kind, frame.raw, *slot);
    }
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
