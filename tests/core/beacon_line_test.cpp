#include "core/beacon_line.h"

#include <gtest/gtest.h>

#include <string>

#include "recognisable_module.h"

namespace kestrin {
namespace {

struct ReadingCase {
    std::string line;
    LineClass cls;
    std::string explanation;  // empty: nothing to tell the operator
};

void PrintTo(const ReadingCase& c, std::ostream* os) {
    *os << "'" << c.line << "'";
}

class LineReadingTest : public ::testing::TestWithParam<ReadingCase> {};

TEST_P(LineReadingTest, ClassifiesAndExplains) {
    const ReadingCase& c = GetParam();
    const LineReading reading = ReadBeaconLine(c.line);
    EXPECT_EQ(reading.cls, c.cls);
    EXPECT_EQ(Explain(reading, c.line), c.explanation);

    // The decoder counts exactly the lines read as frames.
    auto module = test::RecognisableModule();
    test::Decode(*module, c.line);
    const int frames = module->Frames[FrameKind::S1].count + module->Frames[FrameKind::S2].count;
    EXPECT_EQ(frames, reading.IsFrame() ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(
    Frames, LineReadingTest,
    ::testing::Values(
        ReadingCase{"S1 5A 8C 8B 8D", LineClass::Frame, ""},
        ReadingCase{"s28a40410c", LineClass::Frame, ""},
        ReadingCase{"S 1 5 A 8C8B 8D", LineClass::Frame, ""},
        ReadingCase{"S2 8A 4O 41 0C", LineClass::Frame,
                    "byte 2 '4O' read as 4: 'O' is not a hexadecimal digit"},
        ReadingCase{"S1 5A 8T 8B 8D", LineClass::Frame,
                    "byte 2 '8T' read as 8: 'T' is not a hexadecimal digit"},
        ReadingCase{"S1ZZ8C8C8C", LineClass::Frame,
                    "byte 1 'ZZ' read as 0: neither character is a hexadecimal digit"},
        ReadingCase{"S1 O5 8C 8B 8\xC3\xA9", LineClass::Frame,
                    "byte 1 'O5' read as 0: 'O' is not a hexadecimal digit; "
                    "byte 4 '8\xC3\xA9' read as 8: '\xC3\xA9' is not a hexadecimal digit"},
        // Broken UTF-8: a stray continuation byte belongs to the character before the blank.
        ReadingCase{"S2 8A 40 \xB4\xE5"
                    "1 0C",
                    LineClass::Frame,
                    "byte 2 '40 \xB4' read as 40: '0 \xB4' is not a hexadecimal digit; "
                    "byte 3 '\xE5"
                    "1' read as 0: '\xE5' is not a hexadecimal digit"},
        // Broken UTF-8: a stray continuation byte after a blank joins the character before.
        ReadingCase{"S1 5A 8C 8B 8D \x80", LineClass::Frame,
                    "byte 4 '8D \x80' read as 8D: 'D \x80' is not a hexadecimal digit"},
        ReadingCase{"S1 good copy", LineClass::Frame,
                    "byte 1 'go' read as 0: neither character is a hexadecimal digit; "
                    "byte 2 'od' read as 0: 'o' is not a hexadecimal digit; "
                    "byte 3 'co' read as C: 'o' is not a hexadecimal digit; "
                    "byte 4 'py' read as 0: neither character is a hexadecimal digit"}));

INSTANTIATE_TEST_SUITE_P(
    NearMisses, LineReadingTest,
    ::testing::Values(
        ReadingCase{"S1 5A 8C 8B", LineClass::NearMiss,
                    "6 hexadecimal digits after S1, a frame has 8"},
        ReadingCase{"S2 8A 4O 41", LineClass::NearMiss, "6 characters after S2, a frame has 8"},
        ReadingCase{"S1 5A 8C", LineClass::NearMiss,
                    "4 hexadecimal digits after S1, a frame has 8"},
        ReadingCase{"S1 5A 8C 8B 8D 7", LineClass::NearMiss,
                    "one character too many after the fourth byte"},
        ReadingCase{"S2 8A 4O 41 0C 7", LineClass::NearMiss,
                    "one character too many after the fourth byte"},
        ReadingCase{"S1 5A 8C 8B 8D 00 11", LineClass::NearMiss,
                    "4 characters too many after the fourth byte"},
        ReadingCase{"S3 5A 8C 8B 8D", LineClass::NearMiss, "'S3' is not a frame tag (S1 or S2)"},
        ReadingCase{"19:43:02 S1 5A 8C 8B 8D", LineClass::NearMiss, "text before the frame tag"},
        ReadingCase{"S1 5A 8C 8B 8D qsb", LineClass::NearMiss, "text after the fourth byte"},
        ReadingCase{"S1 5A 8C 8B 8D S2 8A 40 41 0C", LineClass::NearMiss,
                    "text after the fourth byte"},
        ReadingCase{"S1\t5A 8C 8B 8D", LineClass::NearMiss,
                    "a tab in the line (only blanks are passed over)"},
        ReadingCase{"\tS2 8A 40 41 0C", LineClass::NearMiss,
                    "a tab in the line (only blanks are passed over)"}));

// Ordinary notes of a pass log stay plain text, however much they hold of S, digits and letters
// A to F.
INSTANTIATE_TEST_SUITE_P(
    Notes, LineReadingTest,
    ::testing::Values(ReadingCase{"", LineClass::Plain, ""},
                      ReadingCase{"QX0QX de QX0QX", LineClass::Plain, ""},
                      ReadingCase{"pass 2 12:04", LineClass::Plain, ""},
                      ReadingCase{"AOS 12:03 LOS 12:14 max el 45", LineClass::Plain, ""},
                      ReadingCase{"RST 599 S9 +10 dB", LineClass::Plain, ""},
                      ReadingCase{"S5 QSB", LineClass::Plain, ""},
                      ReadingCase{"S1 faded", LineClass::Plain, ""},
                      ReadingCase{"S2 bad, deaf rx", LineClass::Plain, ""},
                      ReadingCase{"S1 lost at 12:05", LineClass::Plain, ""},
                      ReadingCase{"VVV VVV de QX0QX", LineClass::Plain, ""},
                      ReadingCase{"QSL via DL1ABC, 73", LineClass::Plain, ""},
                      ReadingCase{"passes 1234, elevation 35 deg", LineClass::Plain, ""},
                      ReadingCase{"az 180 el 45", LineClass::Plain, ""},
                      ReadingCase{"*** QRM ***", LineClass::Plain, ""}));

TEST(FrameCharacters, GivesTheEightCharactersAsTheyStand) {
    const std::string line = " s1 5a8c 8b 8\xC3\xA9";
    const auto chars = FrameCharacters(line);
    EXPECT_EQ(chars[0], "5");
    EXPECT_EQ(chars[0].data() - line.data(), 4);
    EXPECT_EQ(chars[3], "c");
    EXPECT_EQ(chars[7], "\xC3\xA9");
    EXPECT_TRUE(FrameCharacters("S1 5A 8C 8B")[0].empty()) << "no frame, no characters";
}

// Without blanks, a stray continuation byte behind a blank follows the character before it, so
// that character is no hexadecimal digit, as the decoder's fuzzer found.
TEST(LineReading, StrayContinuationByteBehindABlankMakesItsCharacterDoubtful) {
    const std::string line =
        "S1 5A 8C 8 \xBF"
        "B 8D";
    const LineReading reading = ReadBeaconLine(line);
    ASSERT_TRUE(reading.IsFrame());
    EXPECT_EQ(reading.doubtful, 1U << 2);
    EXPECT_EQ(reading.frame.raw[2], 8);
    EXPECT_EQ(FrameCharacters(line)[4], "8 \xBF");
}

}  // namespace
}  // namespace kestrin
