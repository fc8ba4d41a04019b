#pragma once
// The one reading of a line of beacon text, shared by the decoder, the input box's marks and
// the command-line check. A line is a frame, a frame with doubtful bytes, a near miss (no frame,
// but plainly meant as one) or plain text. Only frames count; the rest explains to the operator
// what was read and what was not.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/channels.h"

namespace kestrin {

// A frame line, once upper-cased and stripped of blanks, is exactly this many characters:
// the tag "S1" or "S2" and four bytes as pairs of hexadecimal digits.
inline constexpr int FrameLineLength = 10;

// The four raw bytes of a frame line.
struct FrameLine {
    FrameKind kind;
    std::array<std::uint8_t, 4> raw;
};

enum class LineClass : std::uint8_t { Plain, Frame, NearMiss };

// Why a line that looks like a frame is none.
enum class NearMissReason : std::uint8_t {
    None,
    Tab,           // a tab where only blanks are passed over
    NotATag,       // 'S3': a tag other than S1 or S2
    TextBefore,    // something before the tag
    TooFew,        // fewer than eight characters after the tag
    TooMany,       // more than eight characters after the tag
    TextAfter,     // eight characters after the tag, then more text
    Invisible,     // a character that does not show: without it the line reads as more
    TagMisread,    // 'SI', 'Sl', 'S!', 'SZ', '51', '52' for S1 or S2
    MarkAfterTag,  // 'S1: 5A 8C 8B 8C'
    Separators,    // 'S2 8F-47-46-15': other characters than blanks between the bytes
    MarkAfter,     // a whole frame, then punctuation or a prosign: 'S2 8F 47 46 14.'
    TwoFrames,     // a whole frame, then another
    ExtraInTag,    // 'S12 5A 8C 8B 8D'
    NoTag,         // four bytes and no tag
    SplitRest,     // the bytes a frame begun on the line before lacks
    // Not a near miss: a frame the audio decoder heard too weakly to be sure of, written with
    // WeakFrameMark after it. It is read, with every byte doubtful.
    WeakSignal,
};

// What the audio decoder writes after a frame whose confidence is below its gate, so that its
// copy, pasted or appended, shows that frame as doubtful.
inline constexpr std::string_view WeakFrameMark = " ?";

struct LineReading {
    LineClass cls = LineClass::Plain;
    FrameLine frame{};  // a frame's kind and bytes
    // bit b: the two characters of byte b + 1 are not both hex digits, or the signal was weak
    std::uint8_t doubtful = 0;
    NearMissReason reason = NearMissReason::None;  // for a frame, None or WeakSignal
    char tagDigit = 0;      // the digit after the S of a near miss; TagMisread: the one meant
    bool allDigits = true;  // TooFew: every character after the tag is a hexadecimal digit
    // What a split frame is made of, whatever the line's class: a line that starts a frame (a
    // tag and up to three bytes, nothing else) holds 1 + its bytes; a line of one to four bytes
    // and nothing else holds their number. LinkSplitFrame reads them.
    std::uint8_t startsFrame = 0;
    std::uint8_t bytesOnly = 0;
    // TooFew: characters after the tag; TooMany: characters over; Invisible: the code point
    std::uint32_t count = 0;

    bool IsFrame() const { return cls == LineClass::Frame; }
    bool IsDoubtful() const { return doubtful != 0; }
    bool IsNearMiss() const { return cls == LineClass::NearMiss; }
};

// Reads one line (no line break in it) on its own. Never fails. A split frame's rest is told
// only with the line before: see LinkSplitFrame.
LineReading ReadBeaconLine(std::string_view line);

// The same for a line known to be no frame by FrameKindOf: a frame heard weakly, a near miss or
// plain text.
LineReading ReadNoFrameLine(std::string_view line);

// A frame followed by WeakFrameMark, read with every byte doubtful; nullopt for any other line.
std::optional<LineReading> ReadWeakFrame(std::string_view line);

// The reading of a line FrameKindOf accepted as a frame of that kind.
LineReading ReadFrameLine(std::string_view line, std::size_t body, FrameKind kind);

// Reads a line of bytes alone as the rest of a frame begun on the line before, or as what it
// is on its own when the line before begins none; `previous` is null for a text's first line.
// Changes nothing on any other line.
void LinkSplitFrame(const LineReading* previous, LineReading& line);

// What follows a possible tag (an S starting a word, blanks and tabs, a decimal digit) on a line
// that is no frame: the words after the digit, up to the first that does not read like bytes.
struct TagTail {
    std::uint32_t chars = 0;  // characters of those words
    std::uint32_t hexDigits = 0;
    std::uint32_t decimals = 0;
};

// Reads the near miss a possible tag makes; false, leaving the reading alone, when its words do
// not look like a frame's bytes and the search goes on. `first`: nothing but blanks and tabs
// before the S.
bool NearMissAt(char tagDigit, bool first, const TagTail& tail, LineReading& reading);

// The kind of frame the line is, without reading its bytes: the question the decoder asks of
// every line. On a frame, `body` is where the characters after the tag begin.
std::optional<FrameKind> FrameKindOf(std::string_view line, std::size_t& body);

// The four bytes of a line FrameKindOf accepted.
std::array<std::uint8_t, 4> ReadFrameBytes(std::string_view line, std::size_t body);

// The eight characters after the tag of a frame line, as they stand in the line (a character
// may be several UTF-8 bytes). Empty views when the line is no frame.
std::array<std::string_view, 8> FrameCharacters(std::string_view line);

// Whether one of those characters is a hexadecimal digit, so its byte is read as written.
bool IsHexDigitCharacter(std::string_view character);

// In the operator's words, why the line is doubtful or a near miss, and what to do about it;
// empty for a frame without doubt and for plain text. Example: "byte 2 '4O' read as 4: 'O' is
// not a hexadecimal digit". `lineNumber`, the line's own number from 1, lets a split frame's
// rest name the line its frame begins on; without it (0) that is "the line before".
std::string Explain(const LineReading& reading, std::string_view line, std::size_t lineNumber = 0);

// The line the operator most likely meant, where a doubtful or not-read line has one obvious
// reading: 'SI 58 8C 8B 8C' gives "S1 58 8C 8B 8C", 'S2 8A 4O 41 0C' gives "S2 8A 40 41 0C".
// Always a frame without doubt, written as the tag and four bytes in capitals with a blank
// between them; empty when there is no one obvious reading. Never applied by the program itself:
// it is offered.
std::string SuggestedLine(const LineReading& reading, std::string_view line);

}  // namespace kestrin
