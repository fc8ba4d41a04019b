/*
 * Checks how one typed line is read, explained and corrected, and how a paragraph's last line is
 * read when it may finish a frame begun on the line before. Each ReadingCase goes through
 * ReadBeaconLine, Explain and SuggestedLine on its own, and then through a test decoder module, so
 * the classifier and the decoder must agree on which lines are frames. SplitFrameTest reads whole
 * texts with ParagraphReadings::ReadParagraph and looks only at the last line. The remaining tests
 * pin FrameCharacters, which gives the eight digit characters of a frame as they stand in the
 * line, and the bit a doubtful byte sets.
 */
#include "core/beacon_line.h"

#include <gtest/gtest.h>

#include <string>

#include "core/paragraph_readings.h"
#include "recognisable_module.h"

namespace kestrin {
namespace {

// One typed line together with everything the reading must yield for it: its class, the operator's
// message and the line offered in its place.
struct ReadingCase {
    std::string line;
    // Frame covers doubtful frames too, such as "S1 5A 8T 8B 8D", which still carries an
    // explanation; NearMiss is a line close to a frame that is not read as one; Plain is any other
    // text.
    LineClass cls;
    std::string explanation;  // empty: nothing to tell the operator
    std::string suggestion;   // the line offered instead; empty: none
};

// GoogleTest finds this overload through argument-dependent lookup and uses it when it prints a
// parameter, so a failing case shows its quoted line rather than a dump of the struct's bytes.
void PrintTo(const ReadingCase& c, std::ostream* os) {
    *os << "'" << c.line << "'";
}

class LineReadingTest : public ::testing::TestWithParam<ReadingCase> {};

// All four checks run on every instantiated case, so each row below also has to satisfy the offer
// rule and the decoder count.
TEST_P(LineReadingTest, ClassifiesExplainsAndSuggests) {
    const ReadingCase& c = GetParam();
    // The line is read on its own, with no line before it, so a split frame never shows up in
    // these suites.
    const LineReading reading = ReadBeaconLine(c.line);
    EXPECT_EQ(reading.cls, c.cls);
    // With no line number, Explain only reports what is wrong inside the line; an empty string
    // means it has nothing to say.
    EXPECT_EQ(Explain(reading, c.line), c.explanation);
    EXPECT_EQ(SuggestedLine(reading, c.line), c.suggestion);
    // An offered line is checked by reading it again: it must be a frame with no doubtful byte.
    // For example, "S2 8A 4O 41 0C" offers "S2 8A 40 41 0C", which reads cleanly.
    if (!c.suggestion.empty()) {
        const LineReading suggested = ReadBeaconLine(c.suggestion);
        EXPECT_TRUE(suggested.IsFrame() && !suggested.IsDoubtful()) << "an offer is a sure frame";
    }

    // The decoder counts exactly the lines read as frames.
    auto module = test::RecognisableModule();
    // The same line is fed to a decoder module, and its S1 and S2 counts are added up. A doubtful
    // Frame such as "S2 8A 40 41 0C ?" must count 1, and every NearMiss or Plain line must count
    // 0.
    test::Decode(*module, c.line);
    const int frames = module->Frames[FrameKind::S1].count + module->Frames[FrameKind::S2].count;
    EXPECT_EQ(frames, reading.IsFrame() ? 1 : 0);
}

// Case and blanks inside the frame do not matter here. A byte holding a non-hexadecimal character
// is still read: digits count up to the first bad character, so '8T' gives 8, 'co' gives C and
// 'ZZ' gives 0. A line is offered only when the bad character has an obvious digit look-alike,
// like 'i' for 1. Going by these cases, one character with no look-alike, such as 'é' next to
// 'O5', is enough for nothing to be offered.
INSTANTIATE_TEST_SUITE_P(
    Frames, LineReadingTest,
    ::testing::Values(
        ReadingCase{"S1 5A 8C 8B 8D", LineClass::Frame, "", ""},
        ReadingCase{"s28a40410c", LineClass::Frame, "", ""},
        ReadingCase{"S 1 5 A 8C8B 8D", LineClass::Frame, "", ""},
        ReadingCase{"S1 5A 8T 8B 8D", LineClass::Frame,
                    "byte 2 '8T' read as 8: 'T' is not a hexadecimal digit", ""},
        ReadingCase{"S1ZZ8C8C8C", LineClass::Frame,
                    "byte 1 'ZZ' read as 0: neither character is a hexadecimal digit", ""},
        ReadingCase{"s1 5a 8c ib 8d", LineClass::Frame,
                    "byte 3 'ib' read as 0: 'i' is not a hexadecimal digit", "S1 5A 8C 1B 8D"},
        ReadingCase{"S1 O5 8C 8B 8\xC3\xA9", LineClass::Frame,
                    "byte 1 'O5' read as 0: 'O' is not a hexadecimal digit; "
                    "byte 4 '8\xC3\xA9' read as 8: '\xC3\xA9' is not a hexadecimal digit",
                    ""},
        // Broken UTF-8: a stray continuation byte belongs to the character before the blank.
        ReadingCase{"S2 8A 40 \xB4\xE5"
                    "1 0C",
                    LineClass::Frame,
                    "byte 2 '40 \xB4' read as 40: '0 \xB4' is not a hexadecimal digit; "
                    "byte 3 '\xE5"
                    "1' read as 0: byte 0xE5 is not a hexadecimal digit",
                    ""},
        // Broken UTF-8: a stray continuation byte after a blank joins the character before.
        ReadingCase{"S1 5A 8C 8B 8D \x80", LineClass::Frame,
                    "byte 4 '8D \x80' read as 8D: 'D \x80' is not a hexadecimal digit", ""},
        // A character that does not show in place of a digit is named, not quoted.
        ReadingCase{"S1 5A 8C 8B 8\xE2\x80\x8B", LineClass::Frame,
                    "byte 4 '8\xE2\x80\x8B' read as 8: U+200B zero-width space is not a "
                    "hexadecimal digit",
                    ""},
        ReadingCase{"S1 good copy", LineClass::Frame,
                    "byte 1 'go' read as 0: neither character is a hexadecimal digit; "
                    "byte 2 'od' read as 0: 'o' is not a hexadecimal digit; "
                    "byte 3 'co' read as C: 'o' is not a hexadecimal digit; "
                    "byte 4 'py' read as 0: neither character is a hexadecimal digit",
                    ""}));

// These are lines one slip away from a frame. A time stamp in front of the tag is dropped in the
// offer, but "QSB", "19:435" and a time stamp followed by only three bytes are not. A line with
// two problems, such as a tab and a trailing '.', gets the reason for the line as it is seen,
// together with the offer that fixes both.
INSTANTIATE_TEST_SUITE_P(
    NearMisses, LineReadingTest,
    ::testing::Values(
        ReadingCase{"S1 5A 8C 8B", LineClass::NearMiss,
                    "6 hexadecimal digits after S1, a frame has 8", ""},
        ReadingCase{"S2 8A 4O 41", LineClass::NearMiss, "6 characters after S2, a frame has 8", ""},
        ReadingCase{"S1 5A 8C 8B 8D 7", LineClass::NearMiss,
                    "one character too many after the fourth byte", ""},
        ReadingCase{"S2 8A 4O 41 0C 7", LineClass::NearMiss,
                    "one character too many after the fourth byte", ""},
        ReadingCase{"S1 5A 8C 8B 8D 00 11", LineClass::NearMiss,
                    "4 characters too many after the fourth byte", ""},
        ReadingCase{"S1 5A8 8C 8B 8D", LineClass::NearMiss,
                    "one character too many in '5A8': a byte is two characters", ""},
        ReadingCase{"S3 5A 8C 8B 8D", LineClass::NearMiss, "'S3' is not a frame tag (S1 or S2)",
                    ""},
        // A time stamp before a frame is dropped from the line meant; other text is not.
        ReadingCase{"19:43:02 S1 5A 8C 8B 8D", LineClass::NearMiss, "text before the frame tag",
                    "S1 5A 8C 8B 8D"},
        ReadingCase{"9:43 s2 8a 40 41 0c", LineClass::NearMiss, "text before the frame tag",
                    "S2 8A 40 41 0C"},
        ReadingCase{"19:43:02.123Z S1 5A 8C 8B 8D", LineClass::NearMiss,
                    "text before the frame tag", "S1 5A 8C 8B 8D"},
        ReadingCase{"2024-03-14T19:43:02Z S1 5A 8C 8B 8D", LineClass::NearMiss,
                    "text before the frame tag", "S1 5A 8C 8B 8D"},
        ReadingCase{"2024-03-14 19:43 UTC S1 5A 8O 8B 8D", LineClass::NearMiss,
                    "text before the frame tag", "S1 5A 80 8B 8D"},
        ReadingCase{"QSB S1 5A 8C 8B 8D", LineClass::NearMiss, "text before the frame tag", ""},
        ReadingCase{"19:435 S1 5A 8C 8B 8D", LineClass::NearMiss, "text before the frame tag", ""},
        ReadingCase{"19:43 S1 5A 8C 8B", LineClass::NearMiss, "text before the frame tag", ""},
        ReadingCase{"S1 5A 8C 8B 8D qsb", LineClass::NearMiss,
                    "text after the fourth byte: 'qsb'; put it on a line of its own", ""},
        ReadingCase{"S1 5A 8C 8B 8D qsb, fading out slowly by now", LineClass::NearMiss,
                    "text after the fourth byte: 'qsb, fading out slowly b...'; put it on a line "
                    "of its own",
                    ""},
        ReadingCase{"S1\t5A 8C 8B 8D", LineClass::NearMiss,
                    "a tab after the tag (only blanks are passed over): write a blank instead",
                    "S1 5A 8C 8B 8D"},
        ReadingCase{"\tS2 8A 40 41 0C", LineClass::NearMiss,
                    "a tab before the tag (only blanks are passed over): write a blank instead",
                    "S2 8A 40 41 0C"},
        // The reason of the line as seen, and the suggestion with it.
        ReadingCase{"S1\t5A 8C 8B 8D.", LineClass::NearMiss,
                    "text after the fourth byte: '.'; delete it", "S1 5A 8C 8B 8D"},
        ReadingCase{"S2:8F-47-46-15", LineClass::NearMiss,
                    "':' and '-' after the tag and between the bytes: write blanks instead",
                    "S2 8F 47 46 15"},
        ReadingCase{"S2 8F 47-46 15", LineClass::NearMiss,
                    "'-' after byte 2: write a blank instead", "S2 8F 47 46 15"},
        ReadingCase{"S2 8F\xE2\x80\x89"
                    "47 46 15",
                    LineClass::NearMiss, "U+2009 space after byte 1: write a blank instead",
                    "S2 8F 47 46 15"},
        ReadingCase{"S1: 5A 8C 8B 8D.", LineClass::NearMiss, "':' after the tag S1: delete it",
                    "S1 5A 8C 8B 8D"},
        ReadingCase{"S11 5A 8C 8B 8D", LineClass::NearMiss,
                    "one character too many in the tag 'S11': write S1 or S2", "S1 5A 8C 8B 8D"},
        ReadingCase{"SI 58 8C 8B 8O", LineClass::NearMiss, "tag 'SI': S1? Correct the tag",
                    "S1 58 8C 8B 80"},
        ReadingCase{"SI 58 8C 8B 8T", LineClass::NearMiss, "tag 'SI': S1? Correct the tag", ""},
        ReadingCase{"S1 5A 8C 8B 8D S2 8A 40 41 0C", LineClass::NearMiss,
                    "two frames on one line: put the second on a line of its own", ""}));

// Every line of a noisy copy an operator tried, with what it must read as: doubtful frames
// offered their obvious reading, and each line meant as a frame marked with where it goes wrong.
INSTANTIATE_TEST_SUITE_P(
    NoisyCopy, LineReadingTest,
    ::testing::Values(
        ReadingCase{"S2 8A 4O 41 0C", LineClass::Frame,
                    "byte 2 '4O' read as 4: 'O' is not a hexadecimal digit", "S2 8A 40 41 0C"},
        ReadingCase{"S1 6I 8C 8B 8T", LineClass::Frame,
                    "byte 1 '6I' read as 6: 'I' is not a hexadecimal digit; byte 4 '8T' read as "
                    "8: 'T' is not a hexadecimal digit",
                    ""},
        ReadingCase{"S2 9O 49 49 18", LineClass::Frame,
                    "byte 1 '9O' read as 9: 'O' is not a hexadecimal digit", "S2 90 49 49 18"},
        ReadingCase{"S2 8A 40 41 OD", LineClass::Frame,
                    "byte 4 'OD' read as 0: 'O' is not a hexadecimal digit", "S2 8A 40 41 0D"},
        ReadingCase{"SI 58 8C 8B 8C", LineClass::NearMiss, "tag 'SI': S1? Correct the tag",
                    "S1 58 8C 8B 8C"},
        ReadingCase{"Sl 58 8C 8B 8C", LineClass::NearMiss, "tag 'Sl': S1? Correct the tag",
                    "S1 58 8C 8B 8C"},
        ReadingCase{"S! 58 8C 8B 8C", LineClass::NearMiss, "tag 'S!': S1? Correct the tag",
                    "S1 58 8C 8B 8C"},
        ReadingCase{"SZ 8A 40 41 0C", LineClass::NearMiss, "tag 'SZ': S2? Correct the tag",
                    "S2 8A 40 41 0C"},
        ReadingCase{"51 5A 8C 8B 8D", LineClass::NearMiss, "tag '51': S1? Correct the tag",
                    "S1 5A 8C 8B 8D"},
        ReadingCase{"52 8A 40 41 0C", LineClass::NearMiss, "tag '52': S2? Correct the tag",
                    "S2 8A 40 41 0C"},
        ReadingCase{"S1: 5A 8C 8B 8C", LineClass::NearMiss, "':' after the tag S1: delete it",
                    "S1 5A 8C 8B 8C"},
        ReadingCase{"S1- 5A 8C 8B 8C", LineClass::NearMiss, "'-' after the tag S1: delete it",
                    "S1 5A 8C 8B 8C"},
        ReadingCase{"S1. 5A 8C 8B 8C", LineClass::NearMiss, "'.' after the tag S1: delete it",
                    "S1 5A 8C 8B 8C"},
        ReadingCase{"S2 8F-47-46-15", LineClass::NearMiss,
                    "'-' between the bytes: write blanks instead", "S2 8F 47 46 15"},
        ReadingCase{"S1/5A/8C/8B/8D", LineClass::NearMiss,
                    "'/' after the tag and between the bytes: write blanks instead",
                    "S1 5A 8C 8B 8D"},
        ReadingCase{"S2 8F.47.46.15", LineClass::NearMiss,
                    "'.' between the bytes: write blanks instead", "S2 8F 47 46 15"},
        ReadingCase{"S2 8F,47,46,15", LineClass::NearMiss,
                    "',' between the bytes: write blanks instead", "S2 8F 47 46 15"},
        ReadingCase{"5A 8C 8B 8D", LineClass::NearMiss,
                    "four bytes with no tag: write S1 or S2 before them", ""},
        ReadingCase{"I5 8C 8B 8C", LineClass::NearMiss,
                    "four bytes with no tag: write S1 or S2 before them", ""},
        ReadingCase{"65 8C 8B 8C", LineClass::NearMiss,
                    "four bytes with no tag: write S1 or S2 before them", ""},
        ReadingCase{"8B 8D", LineClass::Plain, "", ""},  // alone; see SplitFrames
        ReadingCase{"S2 8F 47 46 14.", LineClass::NearMiss,
                    "text after the fourth byte: '.'; delete it", "S2 8F 47 46 14"},
        ReadingCase{"S2 8A 40 41 0C,", LineClass::NearMiss,
                    "text after the fourth byte: ','; delete it", "S2 8A 40 41 0C"},
        ReadingCase{"S12 5A 8C 8B 8D", LineClass::NearMiss,
                    "one character too many in the tag 'S12': write S1 or S2", ""},
        ReadingCase{"S2 8E 46 45 12 S1 64 8C 8B 8D", LineClass::NearMiss,
                    "two frames on one line: put the second on a line of its own", ""},
        ReadingCase{"S1 5A 8C 8B 8D AR", LineClass::NearMiss,
                    "text after the fourth byte: 'AR'; delete it", "S1 5A 8C 8B 8D"},
        ReadingCase{"S1 5A 8C 8B 8D sk.", LineClass::NearMiss,
                    "text after the fourth byte: 'sk.'; delete it", "S1 5A 8C 8B 8D"},
        // How the audio decoder marks a frame heard too weakly to be sure of: a doubtful
        // frame, without an offer; any other '?' after a frame is a mark to delete.
        ReadingCase{"S2 8A 40 41 0C ?", LineClass::Frame,
                    "weak signal: the audio decoder was not sure of this frame; check it, then "
                    "delete the '?'",
                    ""},
        ReadingCase{"s28a40410c ?  ", LineClass::Frame,
                    "weak signal: the audio decoder was not sure of this frame; check it, then "
                    "delete the '?'",
                    ""},
        // ... whatever characters it holds, as the decoder counts it.
        ReadingCase{"S2 8A 40 41 0\x01 ?", LineClass::Frame,
                    "weak signal: the audio decoder was not sure of this frame; check it, then "
                    "delete the '?'",
                    ""},
        ReadingCase{"S2 8A 40 41 0C?", LineClass::NearMiss,
                    "text after the fourth byte: '?'; check the frame, then delete it",
                    "S2 8A 40 41 0C"},
        ReadingCase{"S2 8A 40 41 0C ??", LineClass::NearMiss,
                    "text after the fourth byte: '?"
                    "?'; check the frame, then delete it",
                    "S2 8A 40 41 0C"}));

// Characters that do not show make a frame line no frame; the reason names them and their place.
INSTANTIATE_TEST_SUITE_P(
    InvisibleCharacters, LineReadingTest,
    ::testing::Values(
        ReadingCase{"S1 5A 8C\xC2\xAD 8B 8D", LineClass::NearMiss,
                    "U+00AD soft hyphen after byte 2: a character that does not show; delete it",
                    "S1 5A 8C 8B 8D"},
        ReadingCase{"S1 5A\xE2\x80\x8B"
                    "8C 8B 8D",
                    LineClass::NearMiss,
                    "U+200B zero-width space after byte 1: a character that does not show; "
                    "delete it",
                    "S1 5A 8C 8B 8D"},
        ReadingCase{"S2 8\xE2\x80\x8D"
                    "A 40 41 0C",
                    LineClass::NearMiss,
                    "U+200D zero-width joiner inside byte 1: a character that does not show; "
                    "delete it",
                    "S2 8A 40 41 0C"},
        ReadingCase{"S1 5A 8C 8B 8D\xCC\x81", LineClass::NearMiss,
                    "U+0301 combining mark after byte 4: a character that does not show; delete "
                    "it",
                    "S1 5A 8C 8B 8D"},
        ReadingCase{std::string("S1 5A\0"
                                "8C 8B 8D",
                                15),
                    LineClass::NearMiss,
                    "U+0000 NUL after byte 1: a character that does not show; delete it",
                    "S1 5A 8C 8B 8D"},
        ReadingCase{"\xEF\xBB\xBFS1 5A 8C 8B 8D", LineClass::NearMiss,
                    "U+FEFF zero-width no-break space before the tag: a character that does not "
                    "show; delete it",
                    "S1 5A 8C 8B 8D"},
        ReadingCase{"S\xE2\x80\x8E"
                    "1 5A 8C 8B 8D",
                    LineClass::NearMiss,
                    "U+200E left-to-right mark inside the tag: a character that does not show; "
                    "delete it",
                    "S1 5A 8C 8B 8D"},
        ReadingCase{"S1 5A 8C 8B 8D\v", LineClass::NearMiss,
                    "U+000B vertical tab after byte 4: a character that does not show; delete it",
                    "S1 5A 8C 8B 8D"},
        // Named first, then what is wrong with the line as seen.
        ReadingCase{"S1 5A 8C\xC2\xAD 8B 8D 7", LineClass::NearMiss,
                    "U+00AD soft hyphen after byte 2: a character that does not show; delete it",
                    ""},
        ReadingCase{"S1 5A 8C\xC2\xAD 8B 8D.", LineClass::NearMiss,
                    "U+00AD soft hyphen after byte 2: a character that does not show; delete it",
                    "S1 5A 8C 8B 8D"},
        // Plain text stays plain whatever it holds.
        ReadingCase{"73 de QX0QX \xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD", LineClass::Plain, "", ""},
        ReadingCase{"pass\xC2\xAD"
                    "word",
                    LineClass::Plain, "", ""}));

// Ordinary notes of a pass log stay plain text, however much they hold of S, digits and letters
// A to F.
INSTANTIATE_TEST_SUITE_P(
    Notes, LineReadingTest,
    ::testing::Values(ReadingCase{"", LineClass::Plain, "", ""},
                      ReadingCase{"QX0QX de QX0QX", LineClass::Plain, "", ""},
                      ReadingCase{"pass 2 12:04", LineClass::Plain, "", ""},
                      ReadingCase{"AOS 12:03 LOS 12:14 max el 45", LineClass::Plain, "", ""},
                      ReadingCase{"RST 599 S9 +10 dB", LineClass::Plain, "", ""},
                      ReadingCase{"S5 QSB", LineClass::Plain, "", ""},
                      ReadingCase{"S1 faded", LineClass::Plain, "", ""},
                      ReadingCase{"S2 bad, deaf rx", LineClass::Plain, "", ""},
                      ReadingCase{"S1 lost at 12:05", LineClass::Plain, "", ""},
                      ReadingCase{"VVV VVV de QX0QX", LineClass::Plain, "", ""},
                      ReadingCase{"QSL via DL1ABC, 73", LineClass::Plain, "", ""},
                      ReadingCase{"passes 1234, elevation 35 deg", LineClass::Plain, "", ""},
                      ReadingCase{"az 180 el 45", LineClass::Plain, "", ""},
                      ReadingCase{"*** QRM ***", LineClass::Plain, "", ""},
                      ReadingCase{"5NN", LineClass::Plain, "", ""},
                      ReadingCase{"599", LineClass::Plain, "", ""},
                      ReadingCase{"73 DE QX0QX", LineClass::Plain, "", ""},
                      ReadingCase{"RST 559", LineClass::Plain, "", ""},
                      ReadingCase{"19:41", LineClass::Plain, "", ""},
                      ReadingCase{"19:41:55 UTC", LineClass::Plain, "", ""},
                      ReadingCase{"1941z", LineClass::Plain, "", ""},
                      ReadingCase{"2024-03-14", LineClass::Plain, "", ""},
                      ReadingCase{"14.03.2024", LineClass::Plain, "", ""},
                      ReadingCase{"14 Mar 2024", LineClass::Plain, "", ""},
                      ReadingCase{"20240314", LineClass::Plain, "", ""},
                      ReadingCase{"QX0QX", LineClass::Plain, "", ""},
                      ReadingCase{"DL1ABC/P", LineClass::Plain, "", ""},
                      ReadingCase{"QRZ?", LineClass::Plain, "", ""},
                      ReadingCase{"AOS 19:41", LineClass::Plain, "", ""},
                      ReadingCase{"LOS 19:53", LineClass::Plain, "", ""},
                      ReadingCase{"SK", LineClass::Plain, "", ""},
                      ReadingCase{"Signal S9, 5NN", LineClass::Plain, "", ""},
                      ReadingCase{"S1 at 19:41:55, S2 at 19:42:10", LineClass::Plain, "", ""},
                      ReadingCase{"S1 at 19:41:55", LineClass::Plain, "", ""},
                      ReadingCase{"S2 2024-03-14", LineClass::Plain, "", ""},
                      ReadingCase{"S1: fading out", LineClass::Plain, "", ""}));

// A frame split over two lines: the second line is its rest only after the first.
struct SplitCase {
    std::string text;  // lines joined by '\n'; the last is the one read
    LineClass cls;
    // This stays empty for every Plain case, because a line that is no attempt at a frame gets no
    // message.
    std::string explanation;
};

// Parameterised over whole texts, because whether a line finishes a frame depends on the line
// before it.
class SplitFrameTest : public ::testing::TestWithParam<SplitCase> {};

// The paragraph is read as a unit, and only its last line's reading is checked, against the last
// line's own text.
TEST_P(SplitFrameTest, ReadsTheLastLineWithTheLineBefore) {
    const SplitCase& c = GetParam();
    const ParagraphReadings::Paragraph paragraph = ParagraphReadings::ReadParagraph(c.text);
    // Every case text holds at least one '\n', so the paragraph has two or more lines and this
    // index is never below 1.
    const std::size_t last = paragraph.LineCount() - 1;
    // When no '\n' is found, rfind returns npos, and npos + 1 wraps to 0, so the whole text would
    // be used; with a '\n' it is the text after the last one.
    const std::string line = c.text.substr(c.text.rfind('\n') + 1);
    const LineReading& reading = paragraph.Line(last);
    EXPECT_EQ(reading.cls, c.cls) << c.text;
    EXPECT_EQ(Explain(reading, line, last + 1), c.explanation) << c.text;
    // SuggestedLine only rewrites one line, so a frame split over two lines is never offered back
    // as a joined line.
    EXPECT_EQ(SuggestedLine(reading, line), "") << "a change of one line cannot join two";
}

// The last line counts as a frame's rest only when the line directly before it starts a frame and
// the two together make exactly four bytes. A blank line in between, text after the partial frame,
// a whole frame before, or one byte too many leaves the line Plain. Four bytes on their own are
// explained as a tagless frame, whatever came before them.
INSTANTIATE_TEST_SUITE_P(
    Lines, SplitFrameTest,
    ::testing::Values(SplitCase{"S1 5A 8C\n8B 8D", LineClass::NearMiss,
                                "the rest of the frame on line 1: join it to that line"},
                      SplitCase{"note\nS1\n5A 8C 8B 8D", LineClass::NearMiss,
                                "the rest of the frame on line 2: join it to that line"},
                      SplitCase{"s2 8a 40 41\n0c", LineClass::NearMiss,
                                "the rest of the frame on line 1: join it to that line"},
                      SplitCase{"S1 5A 8C\n8B 8D 8E", LineClass::Plain, ""},  // too much
                      SplitCase{"S1 5A 8C\n\n8B 8D", LineClass::Plain, ""},   // not the line before
                      SplitCase{"S1 5A 8C qsb\n8B 8D", LineClass::Plain, ""},  // no frame's start
                      SplitCase{"S1 5A 8C 8B 8D\n8B 8D", LineClass::Plain,
                                ""},  // a whole frame before
                      SplitCase{"S1 5A\n8C 8B 8D", LineClass::NearMiss,
                                "the rest of the frame on line 1: join it to that line"},
                      SplitCase{"S1 5A 8C\n5A 8C 8B 8D", LineClass::NearMiss,  // four bytes alone
                                "four bytes with no tag: write S1 or S2 before them"}));

// Called without a line number, Explain still recognises the split, but it refers to "the line
// before" instead of a number.
TEST(SplitFrame, WithoutItsNumberTheLineNamesTheLineBefore) {
    const ParagraphReadings::Paragraph paragraph =
        ParagraphReadings::ReadParagraph("S1 5A\n8C 8B 8D");
    EXPECT_EQ(Explain(paragraph.Line(1), "8C 8B 8D"),
              "the rest of the frame on the line before: join it to that line");
}

// The characters are handed back as they stand in the line, in their original case and as whole
// UTF-8 sequences, and they point into the line itself. In " s1 5a8c 8b 8é", the first digit '5'
// sits at offset 4, after the leading blank, "s1" and a blank.
TEST(FrameCharacters, GivesTheEightCharactersAsTheyStand) {
    const std::string line = " s1 5a8c 8b 8\xC3\xA9";
    const auto chars = FrameCharacters(line);
    EXPECT_EQ(chars[0], "5");
    EXPECT_EQ(chars[0].data() - line.data(), 4);
    EXPECT_EQ(chars[3], "c");
    // The eighth character is the two-byte 'é' complete, not just its first byte.
    EXPECT_EQ(chars[7], "\xC3\xA9");
    // For a line that is not a frame, such as one with only three bytes, the entries come back
    // empty.
    EXPECT_TRUE(FrameCharacters("S1 5A 8C 8B")[0].empty()) << "no frame, no characters";
}

// Without blanks, a stray continuation byte behind a blank follows the character before it, so
// that character is no hexadecimal digit, as the decoder's fuzzer found.
TEST(LineReading, StrayContinuationByteBehindABlankMakesItsCharacterDoubtful) {
    // Byte 2 counts from 0, so it is the third byte. It is made of characters 4 and 5: "8 \xBF"
    // and "B".
    const std::string line =
        "S1 5A 8C 8 \xBF"
        "B 8D";
    const LineReading reading = ReadBeaconLine(line);
    // Even with the stray byte, the line is still read as a frame.
    ASSERT_TRUE(reading.IsFrame());
    // doubtful holds one bit per byte, counted from 0. Only bit 2 is set here, because only the
    // third byte contains a character that is not a hexadecimal digit.
    EXPECT_EQ(reading.doubtful, 1U << 2);
    // The doubtful character contributes its leading '8', and the byte reads as 8, not as 8B.
    EXPECT_EQ(reading.frame.raw[2], 8);
    // The blank and the stray continuation byte after it are part of character 4, which is why
    // that character is not a hexadecimal digit.
    EXPECT_EQ(FrameCharacters(line)[4], "8 \xBF");
}

}  // namespace
}  // namespace kestrin
