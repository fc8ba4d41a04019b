// The near-miss reading: a line that is no frame but plainly meant as one. Two kinds of rule:
//  - A repair: one specific slip turns the line into exactly a frame whose bytes read like bytes
//    (a misread tag, punctuation after the tag, other separators than blanks, a mark or a
//    prosign after the fourth byte, a second frame, an extra character in the tag, a tab, a
//    character that does not show). Only such a close fit counts, so notes full of S, digits
//    and punctuation stay plain.
//  - The count: a tag, an S at the start of a word and a digit, followed by words that read like
//    hexadecimal bytes (letters and digits only, at most half of each word other letters than A
//    to F): at least six hexadecimal digits, or four with a decimal digit among them after S1 or
//    S2. The reason says whether the tag, the place or the number of characters is wrong.
// A line of four two-character words that are nearly all hexadecimal digits is four bytes that
// lost their tag. Everything else is plain text.
#include <algorithm>
#include <array>

#include "core/characters.h"
#include "core/near_miss.h"

namespace kestrin {
namespace near_miss {
namespace {

constexpr std::size_t BodyLength = FrameLineLength - 2;

constexpr bool IsBlankOrTab(char c) {
    return c == ' ' || c == '\t';
}

// What the count asks of a byte, looked up once per byte: it reads every line that might be a
// near miss.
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

// The count: the first S that starts a word and is followed, past blanks, by a digit and words
// that read like bytes.
LineReading ReadTags(std::string_view line) {
    const std::size_t text = FirstNonBlank(line);
    for (std::size_t s = text; s < line.size(); ++s) {
        if (!IsTagLetter(line[s]) || (s > 0 && IsAsciiAlnum(line[s - 1]))) continue;
        std::size_t digit = s + 1;
        while (digit < line.size() && line[digit] == ' ') ++digit;
        if (digit == line.size() || !IsDecimalDigit(line[digit])) continue;
        LineReading reading;
        if (NearMissAt(line[digit], s == text, ReadTail(line, digit + 1), reading)) return reading;
    }
    return {};
}

// Eight characters read like a frame's bytes with at least six hexadecimal digits among them:
// an O or a T misread here and there still counts, words do not.
constexpr std::size_t LeastHexDigits = 6;

bool LooksLikeBytes(const std::array<char, 8>& chars) {
    return static_cast<std::size_t>(std::count_if(chars.begin(), chars.end(), IsHexDigit)) >=
           LeastHexDigits;
}

// Nothing but blanks and eight letters and digits that read like bytes.
bool IsBytesAlone(std::string_view text) {
    std::array<char, 8> chars{};
    std::size_t count = 0;
    for (const char c : text) {
        if (c == ' ') continue;
        if (!IsAsciiAlnum(c) || count == chars.size()) return false;
        chars[count++] = c;
    }
    return count == chars.size() && LooksLikeBytes(chars);
}

// What an operator writes after a frame that is no part of it: end of message, end of contact,
// go ahead, break, wait, received.
constexpr std::array<std::string_view, 10> Prosigns = {"AR", "SK", "KN", "BT", "AS",
                                                       "K",  "BK", "VA", "CL", "R"};

bool IsProsign(std::string_view word) {
    return std::any_of(Prosigns.begin(), Prosigns.end(), [word](std::string_view prosign) {
        return std::equal(word.begin(), word.end(), prosign.begin(), prosign.end(),
                          [](char a, char b) { return (a & ~0x20) == b; });
    });
}

constexpr bool IsAsciiMark(char c) {
    return c > ' ' && c < 0x7F && !IsAsciiAlnum(c);
}

// What follows the eighth character of a frame's bytes.
enum class Trailing {
    Nothing,
    Mark,   // punctuation, or a prosign of its own: '.', ' ?', ' AR'
    Frame,  // another frame
    Other,
};

Trailing ReadTrailing(std::string_view rest) {
    const std::size_t start = FirstNonBlank(rest);
    if (start == rest.size()) return Trailing::Nothing;
    const std::string_view text = rest.substr(start);
    auto onlyMarks = [](std::string_view part) {
        return std::all_of(part.begin(), part.end(),
                           [](char c) { return c == ' ' || IsAsciiMark(c); });
    };
    if (onlyMarks(text)) return Trailing::Mark;
    if (start > 0) {
        const auto letters = static_cast<std::size_t>(
            std::find_if_not(text.begin(), text.end(), IsAsciiAlnum) - text.begin());
        if (IsProsign(text.substr(0, letters)) && onlyMarks(text.substr(letters)))
            return Trailing::Mark;
    }
    const FrameBody second = BodyAfterTag(text);
    return second.found && LooksLikeBytes(second.chars) ? Trailing::Frame : Trailing::Other;
}

// A frame tag starts the line, and the bytes after it make a frame but for one slip.
bool ReadAfterFrameTag(std::string_view line, LineReading& reading) {
    const FrameBody body = BodyAfterTag(line);
    if (body.tagDigit == 0) return false;
    // 'S12 5A 8C 8B 8D': a letter or digit more right after the tag's digit, then the bytes.
    const std::size_t next = body.tagEnd;
    if (next + 1 < line.size() && IsAsciiAlnum(line[next]) && line[next + 1] == ' ' &&
        IsBytesAlone(line.substr(next + 1))) {
        reading = NearMiss(NearMissReason::ExtraInTag, body.tagDigit);
        return true;
    }
    if (!body.found || !LooksLikeBytes(body.chars)) return false;
    bool afterTag = false;  // something other than blanks between the tag and the first byte
    bool between = false;   // ... between the bytes
    bool pairs = true;      // the pieces between blanks and other characters are two characters
    bool even = true;       // ... an even number of them
    bool inBytes = false;
    std::size_t piece = 0;
    for (std::size_t pos = body.marks ? next : body.end + 1; pos <= body.end; ++pos) {
        const char c = pos < body.end ? line[pos] : ' ';
        if (IsAsciiAlnum(c)) {
            ++piece;
            inBytes = true;
            continue;
        }
        if (c != ' ') (inBytes ? between : afterTag) = true;
        pairs = pairs && (piece == 0 || piece == 2);
        even = even && piece % 2 == 0;
        piece = 0;
    }
    const Trailing trailing = ReadTrailing(line.substr(body.end));
    NearMissReason reason = NearMissReason::None;
    if (afterTag || between) {
        // Only bytes, misread as a frame's bytes are, between the other characters: a note of a
        // time or a date after a tag stays a note.
        const bool bytes = std::all_of(body.chars.begin(), body.chars.end(),
                                       [](char c) { return IsHexDigit(c) || IsObviousDigit(c); });
        if ((trailing == Trailing::Nothing || trailing == Trailing::Mark) && bytes &&
            (between ? pairs : even))
            reason = between ? NearMissReason::Separators : NearMissReason::MarkAfterTag;
    } else if (trailing == Trailing::Mark) {
        reason = NearMissReason::MarkAfter;
    } else if (trailing == Trailing::Frame) {
        reason = NearMissReason::TwoFrames;
    }
    if (reason == NearMissReason::None) return false;
    reading = NearMiss(reason, body.tagDigit);
    return true;
}

// 'SI 58 8C 8B 8C', 'SZ 8A 40 41 0C', '51 5A 8C 8B 8D' (a dit too few makes S a 5): with the
// tag read as S1 or S2, the line is a frame.
bool ReadMisreadTag(std::string_view line, LineReading& reading) {
    const std::size_t t = FirstNonBlank(line);
    if (line.size() - t < 2) return false;
    char digit = 0;
    if (IsTagLetter(line[t])) {
        digit = MisreadTagDigit(line[t + 1]);
    } else if (line[t] == '5' && (line[t + 1] == '1' || line[t + 1] == '2') &&
               line.size() - t > 2 && line[t + 2] == ' ') {
        digit = line[t + 1];
    }
    if (digit == 0) return false;
    std::string repaired(line);
    repaired[t] = 'S';
    repaired[t + 1] = digit;
    std::size_t body = 0;
    if (!FrameKindOf(repaired, body)) return false;
    const std::array<std::string_view, 8> chars = FrameCharacters(repaired);
    if (static_cast<std::size_t>(std::count_if(chars.begin(), chars.end(), IsHexDigitCharacter)) <
        LeastHexDigits)
        return false;
    reading = NearMiss(NearMissReason::TagMisread, digit);
    return true;
}

// 'I5 8C 8B 8C', '65 8C 8B 8C': four two-character words, at most one character of them no
// hexadecimal digit; the start of a frame lost while a decoder settled.
constexpr std::size_t LeastUntaggedHexDigits = 7;

bool IsFourBytesAlone(std::string_view line) {
    std::size_t words = 0;
    std::size_t hexDigits = 0;
    for (std::size_t pos = FirstNonBlank(line); pos < line.size(); pos = FirstNonBlank(line)) {
        const std::size_t end = std::min(line.find(' ', pos), line.size());
        if (end - pos != 2 || !IsAsciiAlnum(line[pos]) || !IsAsciiAlnum(line[pos + 1]) ||
            ++words > 4)
            return false;
        hexDigits += static_cast<std::size_t>(IsHexDigit(line[pos])) +
                     static_cast<std::size_t>(IsHexDigit(line[pos + 1]));
        line.remove_prefix(end);
    }
    return words == 4 && hexDigits >= LeastUntaggedHexDigits;
}

// A tag and up to three bytes, nothing else: 1 + the bytes; else 0.
std::uint8_t StartsFrame(std::string_view line) {
    std::size_t pos = FirstNonBlank(line);
    if (pos == line.size() || !IsTagLetter(line[pos])) return 0;
    while (++pos < line.size() && line[pos] == ' ') {
    }
    if (pos == line.size() || (line[pos] != '1' && line[pos] != '2')) return 0;
    std::size_t digits = 0;
    for (++pos; pos < line.size(); ++pos) {
        if (line[pos] == ' ') continue;
        if (!IsHexDigit(line[pos]) || ++digits > 6) return 0;
    }
    return digits % 2 == 0 ? static_cast<std::uint8_t>(1 + digits / 2) : 0;
}

// One to four words of two hexadecimal digits each, nothing else: their number; else 0.
std::uint8_t BytesOnly(std::string_view line) {
    std::uint8_t words = 0;
    for (std::size_t pos = FirstNonBlank(line); pos < line.size(); pos = FirstNonBlank(line)) {
        const std::size_t end = std::min(line.find(' ', pos), line.size());
        if (end - pos != 2 || !IsHexDigit(line[pos]) || !IsHexDigit(line[pos + 1]) || ++words > 4)
            return 0;
        line.remove_prefix(end);
    }
    return words;
}

// The first character that does not show; NoCodePoint when there is none (tabs only).
char32_t FirstInvisible(std::string_view line) {
    for (std::size_t pos = 0; pos < line.size();) {
        const LineCharacter c = CharacterAt(line, pos);
        if (c.codePoint != LineCharacter::NoCodePoint && IsInvisible(c.codePoint))
            return c.codePoint;
        pos += c.size;
    }
    return LineCharacter::NoCodePoint;
}

// A line with a tab or a character that does not show reads as the operator sees it. A frame
// but for tabs is a near miss of its own; a character that does not show is named before
// anything else is said of the line, as the operator cannot see it.
LineReading ReadHidden(std::string_view line) {
    std::string scratch;
    const std::string_view seen = SeenLine(line, scratch);
    const char32_t invisible = FirstInvisible(line);
    std::size_t body = 0;
    const std::optional<FrameKind> kind = FrameKindOf(seen, body);
    if (invisible == LineCharacter::NoCodePoint) {
        if (kind) return NearMiss(NearMissReason::Tab, *kind == FrameKind::S1 ? '1' : '2');
        return ReadSeenLine(seen);
    }
    if (!kind && !ReadSeenLine(seen).IsNearMiss()) return {};
    LineReading reading = NearMiss(NearMissReason::Invisible, 0);
    reading.count = static_cast<std::uint32_t>(invisible);
    return reading;
}

}  // namespace

bool HasTabOrInvisible(std::string_view line) {
    for (std::size_t pos = 0; pos < line.size();) {
        const auto byte = static_cast<unsigned char>(line[pos]);
        if (byte < 0x80) {
            if (byte < 0x20 || byte == 0x7F) return true;
            ++pos;
            continue;
        }
        const LineCharacter c = CharacterAt(line, pos);
        if (c.codePoint != LineCharacter::NoCodePoint && IsInvisible(c.codePoint)) return true;
        pos += c.size;
    }
    return false;
}

std::string_view SeenLine(std::string_view line, std::string& scratch) {
    if (!HasTabOrInvisible(line)) return line;
    scratch.clear();
    for (std::size_t pos = 0; pos < line.size();) {
        const LineCharacter c = CharacterAt(line, pos);
        if (c.codePoint == U'\t') {
            scratch += ' ';
        } else if (c.codePoint == LineCharacter::NoCodePoint || !IsInvisible(c.codePoint)) {
            scratch += line.substr(pos, c.size);
        }
        pos += c.size;
    }
    return scratch;
}

LineReading ReadSeenLine(std::string_view line) {
    LineReading reading;
    if (ReadAfterFrameTag(line, reading) || ReadMisreadTag(line, reading)) return reading;
    reading = ReadTags(line);
    if (!reading.IsNearMiss() && IsFourBytesAlone(line))
        reading = NearMiss(NearMissReason::NoTag, 0);
    return reading;
}

FrameBody BodyAfterTag(std::string_view line) {
    FrameBody body;
    std::size_t pos = FirstNonBlank(line);
    if (pos == line.size() || !IsTagLetter(line[pos])) return body;
    while (++pos < line.size() && line[pos] == ' ') {
    }
    if (pos == line.size() || (line[pos] != '1' && line[pos] != '2')) return body;
    body.tagDigit = line[pos];
    body.tagEnd = pos + 1;
    std::size_t count = 0;
    for (pos = body.tagEnd; pos < line.size() && count < BodyLength; ++pos) {
        if (!IsAsciiAlnum(line[pos])) {
            body.marks = body.marks || line[pos] != ' ';
            continue;
        }
        body.chars[count++] = line[pos];
        body.end = pos + 1;
    }
    body.found = count == BodyLength;
    return body;
}

std::size_t FirstNonBlank(std::string_view line) {
    std::size_t pos = 0;
    while (pos < line.size() && line[pos] == ' ') ++pos;
    return pos;
}

}  // namespace near_miss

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
    } else if (tail.chars > near_miss::BodyLength) {
        reading.reason = NearMissReason::TooMany;
        reading.count = tail.chars - static_cast<std::uint32_t>(near_miss::BodyLength);
    } else if (tail.chars == near_miss::BodyLength) {
        reading.reason = NearMissReason::TextAfter;
    } else {
        reading.reason = NearMissReason::TooFew;
        reading.count = tail.chars;
        reading.allDigits = tail.hexDigits == tail.chars;
    }
    return true;
}

namespace near_miss {
namespace {

// The marks of a split frame, looked for only where they may be: a frame's start reads as plain
// text or too few characters, bytes alone as plain text or four bytes without a tag.
void ReadSplitMarks(std::string_view line, LineReading& reading) {
    if (reading.cls == LineClass::Plain || reading.reason == NearMissReason::TooFew)
        reading.startsFrame = StartsFrame(line);
    if (reading.cls == LineClass::Plain || reading.reason == NearMissReason::NoTag)
        reading.bytesOnly = BytesOnly(line);
}

}  // namespace

LineReading ReadPrintableLine(std::string_view line) {
    if (std::optional<LineReading> weak = ReadWeakFrame(line)) return *weak;
    LineReading reading = ReadSeenLine(line);
    ReadSplitMarks(line, reading);
    return reading;
}

}  // namespace near_miss

LineReading ReadNoFrameLine(std::string_view line) {
    if (!near_miss::HasTabOrInvisible(line)) return near_miss::ReadPrintableLine(line);
    // A weak frame is one whatever its characters, as DecodeBeaconText reads it.
    if (std::optional<LineReading> weak = ReadWeakFrame(line)) return *weak;
    LineReading reading = near_miss::ReadHidden(line);
    near_miss::ReadSplitMarks(line, reading);
    return reading;
}

void LinkSplitFrame(const LineReading* previous, LineReading& line) {
    if (line.bytesOnly == 0) return;
    const bool rest = previous != nullptr && previous->startsFrame != 0 &&
                      previous->startsFrame - 1 + line.bytesOnly == 4;
    const bool fourBytes = line.bytesOnly == 4;
    line.cls = rest || fourBytes ? LineClass::NearMiss : LineClass::Plain;
    line.reason = rest        ? NearMissReason::SplitRest
                  : fourBytes ? NearMissReason::NoTag
                              : NearMissReason::None;
}

}  // namespace kestrin
