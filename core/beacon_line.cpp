#include "core/beacon_line.h"

#include <algorithm>
#include <array>

#include "core/near_miss.h"
#include "core/numbers.h"

namespace kestrin {
namespace {

using near_miss::IsHexDigit;
using near_miss::IsTagLetter;

constexpr std::size_t BodyLength = FrameLineLength - 2;

// The text box hands us UTF-8, and a frame line is counted in characters, not bytes.
constexpr bool IsContinuationByte(unsigned char c) {
    return (c & 0xC0U) == 0x80U;
}

std::size_t SkipBlanks(std::string_view line, std::size_t pos) {
    while (pos < line.size() && line[pos] == ' ') ++pos;
    return pos;
}

// Where each of the eight characters after the tag starts in the line, plus the line's end.
using ByteStarts = std::array<std::size_t, BodyLength + 1>;

// Every byte writes its offset into the slot of the character being counted, so each slot ends
// up holding the offset of the first byte of its character.
ByteStarts LocateCharacters(std::string_view line, std::size_t body) {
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
std::array<std::uint8_t, 4> BytesAt(std::string_view line, const ByteStarts& starts) {
    std::array<std::uint8_t, 4> raw{};
    for (std::size_t byte = 0; byte < raw.size(); ++byte) {
        const std::size_t first = starts[2 * byte];
        raw[byte] =
            static_cast<std::uint8_t>(HexToLong(line.substr(first, starts[2 * byte + 2] - first)));
    }
    return raw;
}

std::array<std::string_view, BodyLength> CharactersAt(std::string_view line,
                                                      const ByteStarts& starts) {
    // A character runs to where the next one starts: blanks go before it is counted, so a stray
    // continuation byte after a blank still belongs to it. Blanks after it are not part of it.
    std::array<std::string_view, BodyLength> chars{};
    for (std::size_t i = 0; i < chars.size(); ++i) {
        std::size_t end = starts[i + 1];
        while (end > starts[i] + 1 && line[end - 1] == ' ') --end;
        chars[i] = line.substr(starts[i], end - starts[i]);
    }
    return chars;
}

}  // namespace

// A frame line, upper-cased and without blanks, is the tag and exactly eight more characters.
// The tag is checked first, so operator notes cost only a couple of reads. A stray continuation
// byte in broken UTF-8 belongs to the character before it, so "S" or "1" followed by one is no
// tag character.
std::optional<FrameKind> FrameKindOf(std::string_view line, std::size_t& body) {
    std::size_t pos = SkipBlanks(line, 0);
    if (pos == line.size() || !IsTagLetter(line[pos])) return std::nullopt;
    pos = SkipBlanks(line, pos + 1);
    if (pos == line.size() || (line[pos] != '1' && line[pos] != '2')) return std::nullopt;
    const FrameKind kind = line[pos] == '1' ? FrameKind::S1 : FrameKind::S2;
    body = pos + 1;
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
    if (count != BodyLength) return std::nullopt;
    return kind;
}

bool IsHexDigitCharacter(std::string_view character) {
    std::size_t digits = 0;
    for (const char c : character) {
        if (c == ' ') continue;
        if (!IsHexDigit(c) || ++digits > 1) return false;
    }
    return digits == 1;
}

std::array<std::uint8_t, 4> ReadFrameBytes(std::string_view line, std::size_t body) {
    return BytesAt(line, LocateCharacters(line, body));
}

std::array<std::string_view, 8> FrameCharacters(std::string_view line) {
    std::size_t body = 0;
    if (!FrameKindOf(line, body)) return {};
    return CharactersAt(line, LocateCharacters(line, body));
}

LineReading ReadFrameLine(std::string_view line, std::size_t body, FrameKind kind) {
    const ByteStarts starts = LocateCharacters(line, body);
    LineReading reading;
    reading.cls = LineClass::Frame;
    reading.frame = FrameLine{kind, BytesAt(line, starts)};
    const auto chars = CharactersAt(line, starts);
    for (std::size_t i = 0; i < chars.size(); ++i) {
        if (!IsHexDigitCharacter(chars[i]))
            reading.doubtful = static_cast<std::uint8_t>(reading.doubtful | (1U << (i / 2)));
    }
    return reading;
}

std::optional<LineReading> ReadWeakFrame(std::string_view line) {
    while (line.ends_with(' ')) line.remove_suffix(1);
    if (!line.ends_with(WeakFrameMark)) return std::nullopt;
    line.remove_suffix(WeakFrameMark.size());
    std::size_t body = 0;
    const std::optional<FrameKind> kind = FrameKindOf(line, body);
    if (!kind) return std::nullopt;
    LineReading reading = ReadFrameLine(line, body, *kind);
    reading.doubtful = 0b1111;
    reading.reason = NearMissReason::WeakSignal;
    return reading;
}

LineReading ReadBeaconLine(std::string_view line) {
    std::size_t body = 0;
    const std::optional<FrameKind> kind = FrameKindOf(line, body);
    return kind ? ReadFrameLine(line, body, *kind) : ReadNoFrameLine(line);
}

}  // namespace kestrin
