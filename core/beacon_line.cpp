#include "core/beacon_line.h"

#include <algorithm>
#include <array>

#include "core/numbers.h"

namespace kestrin {
namespace {

constexpr std::size_t BodyLength = FrameLineLength - 2;

// The text box hands us UTF-8, and a frame line is counted in characters, not bytes.
constexpr bool IsContinuationByte(unsigned char c) {
    return (c & 0xC0U) == 0x80U;
}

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

// --- Near misses -------------------------------------------------------------------------------
// A line that is no frame is a near miss when it holds a tag, an S at the start of a word and a
// digit, followed by words that read like hexadecimal bytes: at least six hexadecimal digits,
// or four with a decimal digit among them after S1 or S2. A word reads like bytes when it is
// letters and digits only and at most half of it is letters other than A to F, so a misread
// '4O' or '8T' still counts while 'qsb' or a callsign does not. Everything else is plain text.

constexpr bool IsBlankOrTab(char c) {
    return c == ' ' || c == '\t';
}

// What the search for a near miss asks of a byte, looked up once per byte: a near miss is
// looked for on every line that might be one.
enum ByteClass : std::uint8_t { BlankOrTab = 1, AsciiAlnum = 2, HexDigit = 4, DecimalDigit = 8 };

constexpr std::array<std::uint8_t, 256> ByteClasses = [] {
    std::array<std::uint8_t, 256> classes{};
    for (std::size_t b = 0; b < classes.size(); ++b) {
        const char c = static_cast<char>(b);
        classes[b] = static_cast<std::uint8_t>(
            (IsBlankOrTab(c) ? BlankOrTab : 0) | (IsAsciiAlnum(c) ? AsciiAlnum : 0) |
            (IsHexDigit(c) ? HexDigit : 0) | (IsDecimalDigit(c) ? DecimalDigit : 0));
    }
    return classes;
}();

unsigned ClassOf(char c) {
    return ByteClasses[static_cast<unsigned char>(c)];
}

// Reads the words from pos on while they read like bytes.
TagTail ReadTail(std::string_view line, std::size_t pos) {
    TagTail tail;
    while (true) {
        while (pos < line.size() && (ClassOf(line[pos]) & BlankOrTab) != 0) ++pos;
        if (pos == line.size()) return tail;
        // A word that starts like a tag is the next frame's, not bytes.
        if (pos + 1 < line.size() && IsTagLetter(line[pos]) && IsDecimalDigit(line[pos + 1]))
            return tail;
        std::uint32_t chars = 0;
        std::uint32_t hexDigits = 0;
        std::uint32_t decimals = 0;
        unsigned all = AsciiAlnum;  // stays AsciiAlnum while every character is one
        for (; pos < line.size(); ++pos) {
            const unsigned cls = ClassOf(line[pos]);
            if ((cls & BlankOrTab) != 0) break;
            ++chars;
            all &= cls;
            hexDigits += (cls & HexDigit) != 0 ? 1U : 0U;
            decimals += (cls & DecimalDigit) != 0 ? 1U : 0U;
        }
        // Letters and digits only, at most half of them other than hexadecimal digits.
        if (all == 0 || (chars - hexDigits) * 2 > chars) return tail;
        tail.chars += chars;
        tail.hexDigits += hexDigits;
        tail.decimals += decimals;
    }
}

LineReading NearMiss(NearMissReason reason, char tagDigit) {
    LineReading reading;
    reading.cls = LineClass::NearMiss;
    reading.reason = reason;
    reading.tagDigit = tagDigit;
    return reading;
}

LineReading ProbeNearMiss(std::string_view line) {
    if (line.find('\t') != std::string_view::npos) {
        std::string blanks(line);
        std::replace(blanks.begin(), blanks.end(), '\t', ' ');
        std::size_t body = 0;
        if (const auto kind = FrameKindOf(blanks, body))
            return NearMiss(NearMissReason::Tab, *kind == FrameKind::S1 ? '1' : '2');
    }
    std::size_t text = 0;  // the first character other than blanks and tabs
    while (text < line.size() && IsBlankOrTab(line[text])) ++text;
    for (std::size_t s = text; s < line.size(); ++s) {
        if (!IsTagLetter(line[s]) || (s > 0 && (ClassOf(line[s - 1]) & AsciiAlnum) != 0)) continue;
        std::size_t digit = s + 1;
        while (digit < line.size() && (ClassOf(line[digit]) & BlankOrTab) != 0) ++digit;
        if (digit == line.size() || !IsDecimalDigit(line[digit])) continue;
        LineReading reading;
        if (NearMissAt(line[digit], s == text, ReadTail(line, digit + 1), reading)) return reading;
    }
    return {};
}

std::string Quoted(std::string_view text) {
    return "'" + std::string(text) + "'";
}

std::string HexDigitsRead(std::uint8_t value) {
    constexpr std::string_view digits = "0123456789ABCDEF";
    std::string text;
    if (value >= 16) text += digits[value / 16];
    text += digits[value % 16];
    return text;
}

std::string ExplainDoubt(const LineReading& reading, std::string_view line) {
    const std::array<std::string_view, 8> chars = FrameCharacters(line);
    std::string text;
    for (std::size_t byte = 0; byte < 4; ++byte) {
        if ((reading.doubtful & (1U << byte)) == 0) continue;
        const std::string_view first = chars[2 * byte];
        const std::string_view second = chars[2 * byte + 1];
        const auto isDigit = IsHexDigitCharacter;
        if (!text.empty()) text += "; ";
        text += "byte " + std::to_string(byte + 1) + " " +
                Quoted(std::string(first) + std::string(second)) + " read as " +
                HexDigitsRead(reading.frame.raw[byte]) + ": ";
        if (!isDigit(first) && !isDigit(second)) {
            text += "neither character is a hexadecimal digit";
        } else {
            text += Quoted(isDigit(first) ? second : first) + " is not a hexadecimal digit";
        }
    }
    return text;
}

std::string ExplainNearMiss(const LineReading& reading) {
    const std::string tag = std::string("S") + reading.tagDigit;
    switch (reading.reason) {
        case NearMissReason::None:
            return {};
        case NearMissReason::Tab:
            return "a tab in the line (only blanks are passed over)";
        case NearMissReason::NotATag:
            return Quoted(tag) + " is not a frame tag (S1 or S2)";
        case NearMissReason::TextBefore:
            return "text before the frame tag";
        case NearMissReason::TooFew:
            return std::to_string(reading.count) +
                   (reading.allDigits ? " hexadecimal digits after " : " characters after ") + tag +
                   ", a frame has 8";
        case NearMissReason::TooMany:
            return (reading.count == 1 ? std::string("one character")
                                       : std::to_string(reading.count) + " characters") +
                   " too many after the fourth byte";
        case NearMissReason::TextAfter:
            return "text after the fourth byte";
    }
    return {};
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

bool NearMissAt(char tagDigit, bool first, const TagTail& tail, LineReading& reading) {
    const bool frameTag = tagDigit == '1' || tagDigit == '2';
    const bool looksLikeFrame =
        tail.hexDigits >= 6 || (frameTag && tail.hexDigits >= 4 && tail.decimals >= 1);
    if (!looksLikeFrame) return false;
    reading = LineReading{};
    reading.cls = LineClass::NearMiss;
    reading.tagDigit = tagDigit;
    if (!frameTag) {
        reading.reason = NearMissReason::NotATag;
    } else if (!first) {
        reading.reason = NearMissReason::TextBefore;
    } else if (tail.chars > BodyLength) {
        reading.reason = NearMissReason::TooMany;
        reading.count = tail.chars - static_cast<std::uint32_t>(BodyLength);
    } else if (tail.chars == BodyLength) {
        reading.reason = NearMissReason::TextAfter;
    } else {
        reading.reason = NearMissReason::TooFew;
        reading.count = tail.chars;
        reading.allDigits = tail.hexDigits == tail.chars;
    }
    return true;
}

LineReading ReadNoFrameLine(std::string_view line) {
    return ProbeNearMiss(line);
}

LineReading ReadBeaconLine(std::string_view line) {
    std::size_t body = 0;
    const std::optional<FrameKind> kind = FrameKindOf(line, body);
    if (!kind) return ProbeNearMiss(line);

    const ByteStarts starts = LocateCharacters(line, body);
    LineReading reading;
    reading.cls = LineClass::Frame;
    reading.frame = FrameLine{*kind, BytesAt(line, starts)};
    const auto chars = CharactersAt(line, starts);
    for (std::size_t i = 0; i < chars.size(); ++i) {
        if (!IsHexDigitCharacter(chars[i]))
            reading.doubtful = static_cast<std::uint8_t>(reading.doubtful | (1U << (i / 2)));
    }
    return reading;
}

std::string Explain(const LineReading& reading, std::string_view line) {
    if (reading.IsNearMiss()) return ExplainNearMiss(reading);
    if (reading.IsFrame() && reading.IsDoubtful()) return ExplainDoubt(reading, line);
    return {};
}

}  // namespace kestrin
