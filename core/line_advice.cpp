// What the operator is told of a doubtful or not-read line: why, where, what to do, and the
// line meant where there is one obvious reading. Worked out from the line when asked for, so the
// reading of every line on every keystroke stays as small as it is.
#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "core/beacon_line.h"
#include "core/characters.h"
#include "core/near_miss.h"

namespace kestrin {
namespace {

using near_miss::BodyAfterTag;
using near_miss::FirstNonBlank;
using near_miss::IsAsciiAlnum;
using near_miss::IsHexDigit;

std::string Quoted(std::string_view text) {
    return "'" + std::string(text) + "'";
}

// Text quoted from a line, cut short when long: a reason is one line of a tooltip.
std::string QuotedPart(std::string_view text) {
    constexpr std::size_t Longest = 24;
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    if (text.size() <= Longest) return Quoted(text);
    std::size_t cut = Longest;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0U) == 0x80U) --cut;
    return Quoted(std::string(text.substr(0, cut)) + "...");
}

// A character as a reason shows it: quoted, or named when it does not show. Several characters
// of a broken sequence are quoted as they are.
std::string Shown(std::string_view character) {
    if (character.empty()) return Quoted(character);
    const LineCharacter c = CharacterAt(character, 0);
    return c.size == character.size() ? ShownCharacter(character) : Quoted(character);
}

std::string HexDigitsRead(std::uint8_t value) {
    constexpr std::string_view digits = "0123456789ABCDEF";
    std::string text;
    if (value >= 16) text += digits[value / 16];
    text += digits[value % 16];
    return text;
}

std::string ExplainDoubt(const LineReading& reading, std::string_view line) {
    if (reading.reason == NearMissReason::WeakSignal)
        return "weak signal: the audio decoder was not sure of this frame; check it, then delete "
               "the '?'";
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
            text += Shown(isDigit(first) ? second : first) + " is not a hexadecimal digit";
        }
    }
    return text;
}

// --- Places --------------------------------------------------------------------------------
// Where a character stands among the tag and the bytes, from the number of characters of the
// frame before it.
std::string PlaceName(std::size_t before) {
    if (before == 0) return "before the tag";
    if (before == 1) return "inside the tag";
    if (before == 2) return "after the tag";
    const std::size_t body = before - 2;
    if (body >= 8) return "after byte 4";
    if (body % 2 == 1) return "inside byte " + std::to_string(body / 2 + 1);
    return "after byte " + std::to_string(body / 2);
}

bool IsSeen(const LineCharacter& c) {
    return c.codePoint != U' ' && c.codePoint != U'\t' &&
           (c.codePoint == LineCharacter::NoCodePoint || !IsInvisible(c.codePoint));
}

// The place of the character at `at`, counting the characters that show before it.
std::string PlaceOfSeen(std::string_view line, std::size_t at) {
    std::size_t before = 0;
    for (std::size_t pos = 0; pos < at;) {
        const LineCharacter c = CharacterAt(line, pos);
        before += static_cast<std::size_t>(IsSeen(c));
        pos += c.size;
    }
    return PlaceName(before);
}

// The place of the character at `at`, counting the letters and digits before it.
std::string PlaceAmongLetters(std::string_view line, std::size_t at) {
    return PlaceName(static_cast<std::size_t>(
        std::count_if(line.begin(), line.begin() + static_cast<std::ptrdiff_t>(at), IsAsciiAlnum)));
}

// --- Near misses -------------------------------------------------------------------------------

// The characters other than blanks, letters and digits from `from` to `to`, each once, in order.
std::string OtherCharacters(std::string_view line, std::size_t from, std::size_t to,
                            std::size_t& count, std::size_t& first) {
    std::vector<std::string_view> seen;
    count = 0;
    for (std::size_t pos = from; pos < to;) {
        const LineCharacter c = CharacterAt(line, pos);
        const std::string_view character = line.substr(pos, c.size);
        if (character != " " && !IsAsciiAlnum(character[0])) {
            if (count++ == 0) first = pos;
            if (std::find(seen.begin(), seen.end(), character) == seen.end())
                seen.push_back(character);
        }
        pos += c.size;
    }
    std::string text;
    for (std::size_t i = 0; i < seen.size(); ++i)
        text += (i == 0 ? "" : i + 1 == seen.size() ? " and " : ", ") + Shown(seen[i]);
    return text;
}

std::string ExplainSeparators(const LineReading& reading, std::string_view line) {
    const near_miss::FrameBody body = BodyAfterTag(line);
    std::size_t count = 0;
    std::size_t first = 0;
    const std::string chars = OtherCharacters(line, body.tagEnd, body.end, count, first);
    const std::string tag = std::string("S") + reading.tagDigit;
    if (reading.reason == NearMissReason::MarkAfterTag)
        return chars + " after the tag " + tag + ": delete " + (count == 1 ? "it" : "them");
    if (count == 1) {
        const std::string place = PlaceAmongLetters(line, first);
        return chars + " " + place + ": " +
               (place.starts_with("inside") ? "delete it" : "write a blank instead");
    }
    const bool afterTag =
        std::find_if(line.begin() + static_cast<std::ptrdiff_t>(body.tagEnd),
                     line.begin() + static_cast<std::ptrdiff_t>(first),
                     IsAsciiAlnum) == line.begin() + static_cast<std::ptrdiff_t>(first);
    return chars + (afterTag ? " after the tag and between the bytes" : " between the bytes") +
           ": write blanks instead";
}

std::string ExplainTextAfter(const LineReading& reading, std::string_view line) {
    const near_miss::FrameBody body = BodyAfterTag(line);
    std::string_view rest = line.substr(std::min(body.end, line.size()));
    rest.remove_prefix(FirstNonBlank(rest));
    std::string text = "text after the fourth byte: " + QuotedPart(rest) + "; ";
    if (reading.reason == NearMissReason::TextAfter) return text + "put it on a line of its own";
    // A frame ended in ' ?' is one its copier was not sure of.
    return text + (rest.find('?') != std::string_view::npos ? "check the frame, then delete it"
                                                            : "delete it");
}

// 'S1 5A8 8C 8B 8D': the byte words are pairs but one, which holds the character too many.
std::string ExplainTooMany(const LineReading& reading, std::string_view line) {
    const std::string over = reading.count == 1 ? std::string("one character")
                                                : std::to_string(reading.count) + " characters";
    std::string_view rest = line.substr(BodyAfterTag(line).tagEnd);
    std::string_view odd;
    std::size_t odds = 0;
    for (std::size_t pos = FirstNonBlank(rest); pos < rest.size(); pos = FirstNonBlank(rest)) {
        const std::size_t end = std::min(rest.find(' ', pos), rest.size());
        if (end - pos != 2) {
            odd = rest.substr(pos, end - pos);
            ++odds;
        }
        rest.remove_prefix(end);
    }
    if (reading.count == 1 && odds == 1 && odd.size() == 3)
        return over + " too many in " + Quoted(odd) + ": a byte is two characters";
    return over + " too many after the fourth byte";
}

std::string ExplainInvisible(std::string_view line) {
    for (std::size_t pos = 0; pos < line.size();) {
        const LineCharacter c = CharacterAt(line, pos);
        if (c.codePoint != LineCharacter::NoCodePoint && IsInvisible(c.codePoint)) {
            return CodePointName(c.codePoint) + " " + PlaceOfSeen(line, pos) +
                   ": a character that does not show; delete it";
        }
        pos += c.size;
    }
    return {};
}

// `line` holds no tab and no character that does not show, but for the two reasons that
// name them: every other reason is read from the line as the operator sees it.
std::string ExplainNearMiss(const LineReading& reading, std::string_view line,
                            std::size_t lineNumber) {
    const std::string tag = std::string("S") + reading.tagDigit;
    switch (reading.reason) {
        case NearMissReason::None:
        case NearMissReason::WeakSignal:  // a frame's, never a near miss's
            return {};
        case NearMissReason::Tab:
            return "a tab " + PlaceOfSeen(line, line.find('\t')) +
                   " (only blanks are passed over): write a blank instead";
        case NearMissReason::NotATag:
            return Quoted(tag) + " is not a frame tag (S1 or S2)";
        case NearMissReason::TextBefore:
            return "text before the frame tag";
        case NearMissReason::TooFew:
            return std::to_string(reading.count) +
                   (reading.allDigits ? " hexadecimal digits after " : " characters after ") + tag +
                   ", a frame has 8";
        case NearMissReason::TooMany:
            return ExplainTooMany(reading, line);
        case NearMissReason::TextAfter:
        case NearMissReason::MarkAfter:
            return ExplainTextAfter(reading, line);
        case NearMissReason::Invisible:
            return ExplainInvisible(line);
        case NearMissReason::TagMisread: {
            const std::size_t t = FirstNonBlank(line);
            return "tag " + QuotedPart(line.substr(t, 2)) + ": " + tag + "? Correct the tag";
        }
        case NearMissReason::MarkAfterTag:
        case NearMissReason::Separators:
            return ExplainSeparators(reading, line);
        case NearMissReason::TwoFrames:
            return "two frames on one line: put the second on a line of its own";
        case NearMissReason::ExtraInTag: {
            const std::size_t t = FirstNonBlank(line);
            const std::string_view word = line.substr(t, BodyAfterTag(line).tagEnd + 1 - t);
            return "one character too many in the tag " + Quoted(word) + ": write S1 or S2";
        }
        case NearMissReason::NoTag:
            return "four bytes with no tag: write S1 or S2 before them";
        case NearMissReason::SplitRest:
            return "the rest of the frame on " +
                   (lineNumber > 1 ? "line " + std::to_string(lineNumber - 1)
                                   : std::string("the line before")) +
                   ": join it to that line";
    }
    return {};
}

// --- Suggestions -------------------------------------------------------------------------------

// The digit a character obviously stands for: itself for a hexadecimal digit, 0 for O, 1 for I
// and l; 0 (the character) when there is none.
char ObviousDigit(std::string_view character) {
    if (character.size() != 1) return 0;
    const char c = character[0];
    if (IsHexDigit(c)) return c >= 'a' ? static_cast<char>(c - 'a' + 'A') : c;
    if (!near_miss::IsObviousDigit(c)) return 0;
    return c == 'O' || c == 'o' ? '0' : '1';
}

// "S1 5A 8C 8B 8D" from the tag's digit and eight characters; empty when one of them stands for
// no obvious digit.
std::string FrameText(char tagDigit, const std::array<std::string_view, 8>& chars) {
    std::string text = std::string("S") + tagDigit;
    for (std::size_t i = 0; i < chars.size(); ++i) {
        const char digit = ObviousDigit(chars[i]);
        if (digit == 0) return {};
        if (i % 2 == 0) text += ' ';
        text += digit;
    }
    return text;
}

// The same from eight letters and digits of a line.
std::string FrameText(char tagDigit, const std::array<char, 8>& letters) {
    std::array<std::string_view, 8> chars;
    for (std::size_t i = 0; i < chars.size(); ++i) chars[i] = std::string_view(&letters[i], 1);
    return FrameText(tagDigit, chars);
}

std::string FrameSuggestion(std::string_view frameLine) {
    std::size_t body = 0;
    const std::optional<FrameKind> kind = FrameKindOf(frameLine, body);
    if (!kind) return {};
    return FrameText(*kind == FrameKind::S1 ? '1' : '2', FrameCharacters(frameLine));
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// The digits at `at`, exactly `count` of them, then `after` (none when 0); advances past them.
bool Digits(std::string_view line, std::size_t& at, std::size_t count, char after = 0) {
    for (std::size_t i = 0; i < count; ++i, ++at)
        if (at >= line.size() || !IsDigit(line[at])) return false;
    if (after == 0) return true;
    if (at >= line.size() || line[at] != after) return false;
    ++at;
    return true;
}

// How long a time stamp at the start of a line is, with the blanks after it: a logger's or an
// operator's "19:43", "19:43:02", "19:43:02.123", each with "Z" or " UTC" or not, and an ISO
// date before it ("2024-03-14 19:43:02", "2024-03-14T19:43:02Z"); 0 when the line starts
// otherwise.
std::size_t TimeStampLength(std::string_view line) {
    std::size_t at = FirstNonBlank(line);
    if (std::size_t date = at; Digits(line, date, 4, '-') && Digits(line, date, 2, '-') &&
                               Digits(line, date, 2) && date < line.size() &&
                               (line[date] == 'T' || line[date] == ' '))
        at = date + 1;
    if (at < line.size() && IsDigit(line[at]) && at + 1 < line.size() && line[at + 1] == ':')
        at += 2;  // "9:43"
    else if (!Digits(line, at, 2, ':'))
        return 0;
    if (!Digits(line, at, 2)) return 0;
    if (at < line.size() && IsDigit(line[at])) return 0;  // "19:435"
    if (at < line.size() && line[at] == ':' && !Digits(line, ++at, 2)) return 0;
    if (at < line.size() && line[at] == '.') {
        const std::size_t fraction = ++at;
        while (at < line.size() && IsDigit(line[at])) ++at;
        if (at == fraction) return 0;
    }
    if (at < line.size() && (line[at] == 'Z' || line[at] == 'z')) ++at;
    const std::size_t blanks = at;
    while (at < line.size() && line[at] == ' ') ++at;
    if (at == blanks) return 0;  // "19:43S1 …" or "19:43:02x"
    if (line.substr(at, 3) == "UTC" && at + 3 < line.size() && line[at + 3] == ' ') {
        at += 3;
        while (at < line.size() && line[at] == ' ') ++at;
    }
    return at;
}

// `line` as for ExplainNearMiss.
std::string SuggestNearMiss(const LineReading& reading, std::string_view line) {
    switch (reading.reason) {
        case NearMissReason::TextBefore: {
            // A time stamp before a frame: the frame without it. Any other text may be a note
            // the operator wants kept, so nothing is offered.
            const std::size_t time = TimeStampLength(line);
            if (time == 0) return {};
            const std::string_view rest = line.substr(time);
            std::size_t body = 0;
            if (FrameKindOf(rest, body)) return FrameSuggestion(rest);
            return SuggestNearMiss(ReadBeaconLine(rest), rest);
        }
        case NearMissReason::Tab:
        case NearMissReason::Invisible: {
            std::string scratch;
            const std::string_view seen = near_miss::SeenLine(line, scratch);
            std::size_t body = 0;
            if (FrameKindOf(seen, body)) return FrameSuggestion(seen);
            return SuggestNearMiss(near_miss::ReadSeenLine(seen), seen);
        }
        case NearMissReason::TagMisread: {
            std::string repaired(line);
            const std::size_t t = FirstNonBlank(line);
            repaired[t] = 'S';
            repaired[t + 1] = reading.tagDigit;
            return FrameSuggestion(repaired);
        }
        case NearMissReason::MarkAfterTag:
        case NearMissReason::Separators:
        case NearMissReason::MarkAfter: {
            const near_miss::FrameBody body = BodyAfterTag(line);
            return FrameText(body.tagDigit, body.chars);
        }
        case NearMissReason::ExtraInTag: {
            // 'S11' and 'S1A' are S1; 'S12' may be S1 or S2.
            const near_miss::FrameBody body = BodyAfterTag(line);
            const char extra = line[body.tagEnd];
            if ((extra == '1' || extra == '2') && extra != body.tagDigit) return {};
            std::array<char, 8> letters{};
            std::size_t count = 0;
            for (const char c : line.substr(body.tagEnd + 1)) {
                if (IsAsciiAlnum(c) && count < letters.size()) letters[count++] = c;
            }
            return FrameText(body.tagDigit, letters);
        }
        default:
            return {};
    }
}

// A reason other than a tab or a character that does not show was read from the line as the
// operator sees it.
std::string_view LineFor(const LineReading& reading, std::string_view line, std::string& scratch) {
    const bool hidden =
        reading.reason == NearMissReason::Tab || reading.reason == NearMissReason::Invisible;
    return hidden ? line : near_miss::SeenLine(line, scratch);
}

}  // namespace

std::string Explain(const LineReading& reading, std::string_view line, std::size_t lineNumber) {
    std::string scratch;
    if (reading.IsNearMiss())
        return ExplainNearMiss(reading, LineFor(reading, line, scratch), lineNumber);
    if (reading.IsFrame() && reading.IsDoubtful()) return ExplainDoubt(reading, line);
    return {};
}

std::string SuggestedLine(const LineReading& reading, std::string_view line) {
    std::string scratch;
    if (reading.IsNearMiss()) return SuggestNearMiss(reading, LineFor(reading, line, scratch));
    // A weak frame has no obvious other reading: only the operator can tell it is right.
    if (reading.IsFrame() && reading.IsDoubtful() && reading.reason != NearMissReason::WeakSignal)
        return FrameSuggestion(line);
    return {};
}

}  // namespace kestrin
