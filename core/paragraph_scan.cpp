// ParagraphReadings::ReadParagraphs: a whole pasted text read at close to the speed of counting
// its lines. The readings are exactly ReadBeaconLine's, a split frame's rest linked to the line
// before as LinkSplitFrame links it; only the lines almost every copy is made of are read here
// without it: ASCII lines without control characters that are frames, plain text or (when
// shorter than sixteen bytes) the near misses the count finds. Every line that may be any other
// near miss goes to the careful reading. With SSE2 (every x86-64 processor) one 16-byte load
// finds a line's end and gives masks of its bytes; without it, ASCII frames and plain text are
// read byte by byte and ReadBeaconLine reads the rest.
#include <array>
#include <bit>
#include <cstdint>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/near_miss.h"
#include "core/paragraph_readings.h"

namespace kestrin {
namespace {

constexpr char SeparatorLead = ParagraphSeparator[0];
constexpr auto FrameChars = static_cast<unsigned>(FrameLineLength);

constexpr bool IsDecimalDigit(char c) {
    return c >= '0' && c <= '9';
}

constexpr bool IsAsciiAlnum(char c) {
    return IsDecimalDigit(c) || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

constexpr bool IsTagLetter(char c) {
    return c == 'S' || c == 's';
}

// A hexadecimal digit's value; above 15 for every other byte.
constexpr std::array<std::uint8_t, 256> HexValues = [] {
    std::array<std::uint8_t, 256> values{};
    for (std::size_t c = 0; c < values.size(); ++c) {
        const char ch = static_cast<char>(c);
        values[c] = IsDecimalDigit(ch)       ? static_cast<std::uint8_t>(c - '0')
                    : ch >= 'A' && ch <= 'F' ? static_cast<std::uint8_t>(c - 'A' + 10)
                    : ch >= 'a' && ch <= 'f' ? static_cast<std::uint8_t>(c - 'a' + 10)
                                             : 0xFF;
    }
    return values;
}();

bool IsStopAt(std::string_view text, std::size_t at) {
    return text[at] == '\n' ||
           (text.size() - at >= ParagraphSeparator.size() && text[at] == ParagraphSeparator[0] &&
            text[at + 1] == ParagraphSeparator[1] && text[at + 2] == ParagraphSeparator[2]);
}

std::size_t LineEnd(std::string_view text, std::size_t pos) {
    for (; pos < text.size(); ++pos) {
        if ((text[pos] == '\n' || text[pos] == SeparatorLead) && IsStopAt(text, pos)) return pos;
    }
    return text.size();
}

// ReadBeaconLine finds a near miss only where an S starting a word is followed, past blanks, by a
// decimal digit or a tab. Looking past the line's end is harmless: a line end is neither.
bool MayStartTag(std::string_view text, std::size_t lineStart, std::size_t at) {
    if (at > lineStart && IsAsciiAlnum(text[at - 1])) return false;
    std::size_t next = at + 1;
    while (next < text.size() && text[next] == ' ') ++next;
    return next < text.size() && (text[next] == '\t' || IsDecimalDigit(text[next]));
}

// The readings below are read into a LineReading made for the line, which stays as it is for
// plain text.
void SetFrame(LineReading& reading, char tagDigit, const std::array<std::uint8_t, 4>& raw) {
    reading.cls = LineClass::Frame;
    reading.frame = FrameLine{tagDigit == '1' ? FrameKind::S1 : FrameKind::S2, raw};
}

// What the quick reading made of a line.
enum class Quick {
    Read,     // the reading is set
    NoFrame,  // no frame, maybe a near miss, and only printable ASCII: ReadNoFrameLine reads it
    Careful,  // ReadBeaconLine reads it
};

// In ASCII every byte is a character, so the line without blanks is a frame when it is ten
// characters, the tag first. A line of ten characters or fewer that is none may be a misread
// frame or bytes that lost their tag: the careful reading reads it.
Quick ReadByteByByte(std::string_view line, LineReading& reading) {
    std::array<char, FrameLineLength> chars{};
    unsigned count = 0;
    for (const char c : line) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x80 || byte < 0x20 || byte == 0x7F) return Quick::Careful;
        if (c != ' ' && count < chars.size()) chars[count] = c;
        count += static_cast<unsigned>(c != ' ');
    }
    if (count > FrameChars) {
        for (std::size_t i = 0; i < line.size(); ++i) {
            if (IsTagLetter(line[i]) && MayStartTag(line, 0, i)) return Quick::NoFrame;
        }
        return Quick::Read;
    }
    if (count < FrameChars || !IsTagLetter(chars[0]) || (chars[1] != '1' && chars[1] != '2'))
        return Quick::Careful;
    std::array<std::uint8_t, 4> raw{};
    unsigned values = 0;
    for (std::size_t byte = 0; byte < raw.size(); ++byte) {
        const unsigned high = HexValues[static_cast<unsigned char>(chars[2 + 2 * byte])];
        const unsigned low = HexValues[static_cast<unsigned char>(chars[3 + 2 * byte])];
        values |= high | low;
        raw[byte] = static_cast<std::uint8_t>(high << 4 | (low & 0x0FU));
    }
    if (values > 15) return Quick::Careful;  // a doubtful byte
    SetFrame(reading, chars[1], raw);
    return Quick::Read;
}

void ReadCarefully(std::string_view line, Quick quick, LineReading& reading) {
    if (quick == Quick::NoFrame) {
        reading = near_miss::ReadPrintableLine(line);
    } else if (quick == Quick::Careful) {
        reading = ReadBeaconLine(line);
    }
}

#if defined(__SSE2__)

__m128i Bytes(char c) {
    return _mm_set1_epi8(c);
}

unsigned Mask(__m128i bytes) {
    return static_cast<unsigned>(_mm_movemask_epi8(bytes));
}

// Bytes from `low` to `low + span`, compared without sign.
__m128i Within(__m128i bytes, char low, char span) {
    const __m128i offset = _mm_sub_epi8(bytes, Bytes(low));
    return _mm_cmpeq_epi8(_mm_min_epu8(offset, Bytes(span)), offset);
}

__m128i Folded(__m128i bytes) {
    return _mm_or_si128(bytes, Bytes(0x20));  // ASCII letters in lower case
}

unsigned Stops(__m128i bytes) {
    return Mask(_mm_or_si128(_mm_cmpeq_epi8(bytes, Bytes('\n')),
                             _mm_cmpeq_epi8(bytes, Bytes(SeparatorLead))));
}

unsigned Blanks(__m128i bytes) {
    return Mask(_mm_cmpeq_epi8(bytes, Bytes(' ')));
}

// Tabs, other control characters and bytes above ASCII: only the careful reading reads lines
// with them. Compared with sign, the bytes above ASCII are below blank.
unsigned Other(__m128i bytes) {
    return Mask(
        _mm_or_si128(_mm_cmplt_epi8(bytes, Bytes(' ')), _mm_cmpeq_epi8(bytes, Bytes(0x7F))));
}

unsigned TagLetters(__m128i bytes) {
    return Mask(_mm_cmpeq_epi8(Folded(bytes), Bytes('s')));
}

// Bits set, without the popcnt instruction plain x86-64 lacks.
constexpr std::array<std::uint8_t, 256> BitsIn = [] {
    std::array<std::uint8_t, 256> bits{};
    for (std::size_t i = 0; i < bits.size(); ++i)
        bits[i] = static_cast<std::uint8_t>(std::popcount(static_cast<unsigned>(i)));
    return bits;
}();

unsigned Bits(unsigned sixteen) {
    return BitsIn[sixteen & 0xFFU] + BitsIn[(sixteen >> 8) & 0xFFU];
}

unsigned Lowest(unsigned bits) {
    return bits & (~bits + 1);
}

std::size_t Index(unsigned bit) {
    return static_cast<std::size_t>(std::countr_zero(bit)) & 31U;
}

// The masks of a line of at most fifteen bytes; bit i tells of byte i.
struct ShortLine {
    const char* text;
    __m128i bytes;
    unsigned line;  // the line's bytes
    unsigned blanks;
    unsigned chars;  // the bytes that are not blanks
    unsigned decimals;
    unsigned hexDigits;
    unsigned alnums;
    unsigned tagLetters;

    ShortLine(const char* at, __m128i sixteen, unsigned lineBits)
        : text(at), bytes(sixteen), line(lineBits) {
        const __m128i folded = Folded(bytes);
        blanks = Mask(_mm_cmpeq_epi8(bytes, Bytes(' '))) & line;
        chars = line & ~blanks;
        decimals = Mask(Within(bytes, '0', 9)) & line;
        hexDigits = decimals | (Mask(Within(folded, 'a', 5)) & line);
        alnums = decimals | (Mask(Within(folded, 'a', 25)) & line);
        tagLetters = Mask(_mm_cmpeq_epi8(folded, Bytes('s'))) & line;
    }
};

// Byte i: the values of the hexadecimal digits i and i + 1 as one byte (other bytes give
// values nobody reads).
std::array<std::uint8_t, 16> DigitPairs(__m128i bytes) {
    const __m128i decimal = Within(bytes, '0', 9);
    const __m128i values =
        _mm_or_si128(_mm_and_si128(decimal, _mm_sub_epi8(bytes, Bytes('0'))),
                     _mm_andnot_si128(decimal, _mm_sub_epi8(Folded(bytes), Bytes('a' - 10))));
    const __m128i pairs =
        _mm_or_si128(_mm_and_si128(_mm_slli_epi16(values, 4), Bytes(static_cast<char>(0xF0))),
                     _mm_and_si128(_mm_srli_si128(values, 1), Bytes(0x0F)));
    std::array<std::uint8_t, 16> out{};
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out.data()), pairs);
    return out;
}

// The words after a possible tag's digit (bits above `digit`), as NearMissAt takes them: up to
// the first word that starts like a tag or does not read like bytes.
TagTail TailAfter(const ShortLine& m, unsigned digit) {
    TagTail tail;
    for (unsigned rest = m.chars & ~((digit << 1) - 1); rest != 0;) {
        const unsigned start = Lowest(rest);
        const unsigned word = rest & ~(rest + start);  // the run of bits from start on
        if ((start & m.tagLetters) != 0 && ((start << 1) & word & m.decimals) != 0) break;
        if ((word & ~m.alnums) != 0) break;
        const unsigned length = Bits(word);
        const unsigned hex = Bits(word & m.hexDigits);
        if ((length - hex) * 2 > length) break;
        tail.chars += length;
        tail.hexDigits += hex;
        tail.decimals += Bits(word & m.decimals);
        rest &= ~word;
    }
    return tail;
}

// A line that is no frame, read from masks as ReadNoFrameLine reads it; `tags`: the S that start
// a word and are followed past blanks by a decimal digit.
void ReadTags(const ShortLine& m, unsigned tags, LineReading& reading) {
    for (; tags != 0; tags &= tags - 1) {
        const unsigned tag = Lowest(tags);
        const unsigned digit = Lowest(m.chars & ~((tag << 1) - 1));
        if ((digit & m.decimals) == 0) continue;
        if (NearMissAt(m.text[Index(digit)], tag == Lowest(m.chars), TailAfter(m, digit), reading))
            return;
    }
}

// The two spellings of a frame nearly every copy uses, "S1 5A 8C 8B 8D" and "s28a40410c": the
// line's bytes, its blanks, and where each byte's first digit stands.
struct Spelling {
    unsigned line;
    unsigned blanks;
    unsigned digits;
    std::array<std::uint8_t, 4> firsts;
};
constexpr Spelling Spaced{0x3FFF, 0x924, 0x36D8, {3, 6, 9, 12}};
constexpr Spelling Compact{0x3FF, 0, 0x3FC, {2, 4, 6, 8}};

// Lines without a tag that the careful reading may still find meant as frames: a tag misread as
// 51 or 52, and up to four bytes with at most one character that is no hexadecimal digit.
bool MayBeUntagged(const ShortLine& m) {
    const std::size_t first = Index(Lowest(m.chars));
    if (m.text[first] == '5' && (m.text[first + 1] == '1' || m.text[first + 1] == '2')) return true;
    return Bits(m.chars) <= 8 && (m.chars & ~m.alnums) == 0 && Bits(m.chars & ~m.hexDigits) <= 1;
}

// A frame in any other spelling, a near miss the count finds or plain text, read from masks.
Quick ReadOtherShortLine(const ShortLine& m, LineReading& reading) {
    const unsigned tag = Lowest(m.chars);
    const unsigned digitBit = Lowest(m.chars ^ tag);
    const unsigned body = m.chars ^ tag ^ digitBit;
    const char digit = m.text[Index(digitBit)];
    const bool frameTag = (tag & m.tagLetters) != 0 && (digit == '1' || digit == '2');
    if (frameTag && Bits(m.chars) == FrameChars) {
        // Each byte's two digits side by side, else ReadBeaconLine reads it.
        if ((body & ~m.hexDigits) != 0) return Quick::Careful;  // a doubtful byte
        const std::array<std::uint8_t, 16> pairs = DigitPairs(m.bytes);
        std::array<std::uint8_t, 4> raw{};
        unsigned rest = body;
        for (std::uint8_t& value : raw) {
            const unsigned first = Lowest(rest);
            if ((rest & first << 1) == 0) return Quick::Careful;
            rest &= ~(first | first << 1);
            value = pairs[Index(first) & 15U];
        }
        SetFrame(reading, digit, raw);
        return Quick::Read;
    }
    // More than a frame after a frame tag, punctuation in a line with a tag and a misread tag
    // are for the careful reading.
    const unsigned starts = m.tagLetters & ~(m.alnums << 1);  // the S that start a word
    const char first = m.text[Index(tag)];
    const char second = m.text[Index(tag) + 1];
    if ((frameTag && Bits(m.chars) > FrameChars) || ((m.chars & ~m.alnums) != 0 && starts != 0) ||
        (IsTagLetter(first) && near_miss::MisreadTagDigit(second) != 0) ||
        (first == '5' && (second == '1' || second == '2')))
        return Quick::NoFrame;
    // The count finds a near miss only where an S starting a word is followed past blanks by a
    // decimal digit. Adding the S's next bits to the blanks carries each past its blanks.
    const unsigned next = (m.blanks + (starts << 1)) & ~m.blanks & m.line;
    if ((next & m.decimals) != 0) ReadTags(m, starts, reading);
    if (!reading.IsNearMiss() && MayBeUntagged(m)) return Quick::NoFrame;
    // A tag and whole bytes, nothing else: a frame's start that the next line may end.
    if (frameTag && (body & ~m.hexDigits) == 0 && Bits(body) % 2 == 0)
        reading.startsFrame = static_cast<std::uint8_t>(1 + Bits(body) / 2);
    return Quick::Read;
}

// A line of at most fifteen bytes, bits `line` of the sixteen at `text`.
Quick ReadShortLine(const char* text, __m128i bytes, unsigned line, LineReading& reading) {
    if ((Other(bytes) & line) != 0) return Quick::Careful;
    const __m128i folded = Folded(bytes);
    const unsigned blanks = Blanks(bytes) & line;
    // Without an S the line is no frame, and a near miss only as bytes without their tag.
    if ((Mask(_mm_cmpeq_epi8(folded, Bytes('s'))) & line) == 0) {
        const unsigned chars = line & ~blanks;
        if (chars == 0 || Bits(chars) > FrameChars) return Quick::Read;
        return MayBeUntagged(ShortLine(text, bytes, line)) ? Quick::NoFrame : Quick::Read;
    }
    const unsigned hexDigits =
        Mask(_mm_or_si128(Within(bytes, '0', 9), Within(folded, 'a', 5))) & line;
    const char digit = text[1];
    if (IsTagLetter(text[0]) && (digit == '1' || digit == '2')) {
        for (const Spelling& spelling : {Spaced, Compact}) {
            if (line != spelling.line || blanks != spelling.blanks ||
                (hexDigits & spelling.digits) != spelling.digits)
                continue;
            const std::array<std::uint8_t, 16> pairs = DigitPairs(bytes);
            SetFrame(reading, digit,
                     {pairs[spelling.firsts[0]], pairs[spelling.firsts[1]],
                      pairs[spelling.firsts[2]], pairs[spelling.firsts[3]]});
            return Quick::Read;
        }
    }
    return ReadOtherShortLine(ShortLine(text, bytes, line), reading);
}

#endif

// Reads the line that starts at `start`, of any length; returns where it ends: at a '\n', a
// paragraph separator or the text's end.
std::size_t ReadLongLine(std::string_view text, std::size_t start, LineReading& reading) {
#if defined(__SSE2__)
    bool other = false;  // a tab or a byte above ASCII
    bool tag = false;    // an S that may start a tag
    unsigned chars = 0;  // bytes that are not blanks
    for (std::size_t pos = start; pos + 16 <= text.size(); pos += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + pos));
        unsigned stops = Stops(bytes);
        // A lead byte that starts no separator is a byte of the line (and no ASCII).
        while (stops != 0 && !IsStopAt(text, pos + Index(stops))) stops &= stops - 1;
        const unsigned line = stops != 0 ? Lowest(stops) - 1 : 0xFFFFU;
        other = other || (Other(bytes) & line) != 0;
        chars += Bits(line & ~Blanks(bytes));
        unsigned tags = TagLetters(bytes) & line;
        if (tags != 0 && !tag) {
            // Only an S starting a word may start a tag.
            const unsigned alnums =
                Mask(_mm_or_si128(Within(bytes, '0', 9), Within(Folded(bytes), 'a', 25)));
            const unsigned before = pos > start && IsAsciiAlnum(text[pos - 1]) ? 1U : 0U;
            for (tags &= ~(alnums << 1 | before); tags != 0 && !tag; tags &= tags - 1)
                tag = MayStartTag(text, start, pos + Index(tags));
        }
        if (stops != 0) {
            // In ASCII a line is a frame, a misread frame or bytes without a tag only with ten
            // bytes or fewer that are not blanks.
            const std::size_t end = pos + Index(stops);
            const Quick quick = other || chars <= FrameChars ? Quick::Careful
                                : tag                        ? Quick::NoFrame
                                                             : Quick::Read;
            ReadCarefully(text.substr(start, end - start), quick, reading);
            return end;
        }
    }
#endif
    const std::size_t end = LineEnd(text, start);
    const std::string_view line = text.substr(start, end - start);
    ReadCarefully(line, ReadByteByByte(line, reading), reading);
    return end;
}

// No fewer than the paragraphs of the text, so that their list is allocated once.
std::size_t ParagraphBound(std::string_view text) {
    std::size_t count = 1;
    std::size_t pos = 0;
#if defined(__SSE2__)
    for (; pos + 16 <= text.size(); pos += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + pos));
        count += Bits(Mask(_mm_cmpeq_epi8(bytes, Bytes(SeparatorLead))));
    }
#endif
    for (; pos < text.size(); ++pos) count += static_cast<std::size_t>(text[pos] == SeparatorLead);
    return count;
}

}  // namespace

ParagraphReadings::ReadText ParagraphReadings::ReadParagraphs(std::string_view text) {
    ReadText read;
    read.paragraphs.reserve(ParagraphBound(text));
    for (std::size_t start = 0;;) {
        Paragraph& paragraph = read.paragraphs.emplace_back();
        std::size_t end = 0;
#if defined(__SSE2__)
        // Nearly every line is shorter than sixteen bytes: one load finds its end and reads it.
        const __m128i bytes =
            start + 16 <= text.size()
                ? _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + start))
                : _mm_setzero_si128();
        const unsigned stop = Lowest(Stops(bytes));
        end = start + Index(stop);
        // The stop is a '\n' or a separator's lead byte, which may start another character.
        if (stop != 0 && (text[end] == '\n' || (text.size() - end >= ParagraphSeparator.size() &&
                                                text[end + 1] == ParagraphSeparator[1] &&
                                                text[end + 2] == ParagraphSeparator[2]))) {
            const Quick quick = ReadShortLine(text.data() + start, bytes, stop - 1, paragraph.line);
            if (quick != Quick::Read)
                ReadCarefully(text.substr(start, end - start), quick, paragraph.line);
        } else {
            end = ReadLongLine(text, start, paragraph.line);
        }
#else
        end = ReadLongLine(text, start, paragraph.line);
#endif
        if (paragraph.line.bytesOnly != 0) {
            const std::size_t count = read.paragraphs.size();
            const Paragraph* before = count > 1 ? &read.paragraphs[count - 2] : nullptr;
            LinkSplitFrame(before != nullptr ? &before->Line(before->LineCount() - 1) : nullptr,
                           paragraph.line);
        }
        read.totals.Count(paragraph.line, +1);
        // Lines after the first of a paragraph are rare: the box makes a paragraph of each line.
        while (end < text.size() && text[end] == '\n') {
            LineReading& more = paragraph.more.emplace_back();
            end = ReadLongLine(text, end + 1, more);
            LinkSplitFrame(&paragraph.Line(paragraph.LineCount() - 2), more);
            read.totals.Count(more, +1);
        }
        if (end == text.size()) return read;
        start = end + ParagraphSeparator.size();
    }
}

}  // namespace kestrin
