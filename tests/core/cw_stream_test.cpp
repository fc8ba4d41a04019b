/*
 * Checks the splitter that turns Morse-decoded text into lines, with each S1 or S2 frame on a line
 * of its own. A frame is the tag followed by eight characters, regrouped into blank-separated
 * pairs. Other text stays as notes, with runs of blanks squeezed. SplitCwStream does this for a
 * whole text. CwStreamSplitter does it incrementally: Feed returns what is already settled,
 * holding back what may still belong to a tag or a character, and Finish releases the rest and
 * resets. AtStart and LineOpen report the splitter's state between calls.
 */
#include "core/cw_stream.h"

#include "core/beacon_line.h"

#include <gtest/gtest.h>

#include <string>

#include "core/decoder.h"

namespace kestrin {
namespace {

// A case has a name for the test id, the raw stream, and the expected lines.
struct StreamCase {
    std::string name;
    std::string stream;
    std::string lines;
};

void PrintTo(const StreamCase& c, std::ostream* os) {
    *os << c.name;
}

// True when the text ends inside a UTF-8 character.
bool EndsInsideCharacter(const std::string& text) {
    // The loop walks back over at most four bytes, skipping continuation bytes of the form
    // 10xxxxxx. At the first lead byte, it takes the sequence length from the high bits and checks
    // whether that many bytes remain. For example, a text ending in E2 82 finds 82 first, then E2
    // at back 2, whose length of 3 is more than 2, so the result is true. An empty or ASCII-ended
    // text gives false.
    for (std::size_t back = 1; back <= 4 && back <= text.size(); ++back) {
        const auto c = static_cast<unsigned char>(text[text.size() - back]);
        if ((c & 0xC0U) == 0x80U) continue;
        const std::size_t length = c >= 0xF0U ? 4 : c >= 0xE0U ? 3 : c >= 0xC0U ? 2 : 1;
        return length > back;
    }
    return false;
}

class CwStreamTest : public ::testing::TestWithParam<StreamCase> {};

TEST_P(CwStreamTest, PutsEachFrameOnItsOwnLine) {
    EXPECT_EQ(SplitCwStream(GetParam().stream), GetParam().lines);
}

// Live text arrives in pieces cut anywhere, even inside a character.
TEST_P(CwStreamTest, PiecesCutAtAnyByteGiveTheSameLines) {
    const std::string& stream = GetParam().stream;
    // Each cut point from 0 to the full length is tried, including cuts that fall inside a tag, a
    // frame or a multi-byte character. The two Feed results plus Finish must match the whole
    // split.
    for (std::size_t cut = 0; cut <= stream.size(); ++cut) {
        CwStreamSplitter splitter;
        const std::string first = splitter.Feed(std::string_view(stream).substr(0, cut));
        const std::string second = splitter.Feed(std::string_view(stream).substr(cut));
        EXPECT_EQ(first + second + splitter.Finish(), GetParam().lines) << "cut at " << cut;
    }
    CwStreamSplitter bytewise;
    std::string lines;
    // One byte per Feed is the harshest cut, since every byte then arrives in a call of its own.
    for (const char c : stream) lines += bytewise.Feed(std::string_view(&c, 1));
    EXPECT_EQ(lines + bytewise.Finish(), GetParam().lines);
}

// The lines split again stay as they are, so the command can be given twice.
TEST_P(CwStreamTest, SplitLinesStayAsTheyAre) {
    // Splitting already split text must change nothing.
    EXPECT_EQ(SplitCwStream(GetParam().lines), GetParam().lines);
}

// A tag inside a word counts only if eight characters follow it, as "QRSS1" shows. A frame cut
// short by a new tag keeps what it had. An S with nothing after it at the end stays with its
// words. Characters that are not hex still count toward the eight, and so does a cut multi-byte
// sequence, which shifts the pairs in the broken UTF-8 case.
INSTANTIATE_TEST_SUITE_P(
    Streams, CwStreamTest,
    ::testing::Values(
        StreamCase{"preamble", "VVV VVV DE QX0QX S1 5A 8C 8B 8D S2 8A 40 41 0C",
                   "VVV VVV DE QX0QX\nS1 5A 8C 8B 8D\nS2 8A 40 41 0C"},
        StreamCase{"lost blanks", "VVVS15A8C 8B8DS2 8A4041 0C",
                   "VVV\nS1 5A 8C 8B 8D\nS2 8A 40 41 0C"},
        StreamCase{"blank inside the tag", "V S 1 5 A8C8B 8D", "V\nS1 5A 8C 8B 8D"},
        StreamCase{"wrapped inside a frame", "S2 8C\n3F 41 0C S1 5A 8C 8B\r\n8D",
                   "S2 8C 3F 41 0C\nS1 5A 8C 8B 8D"},
        StreamCase{"wrapped inside the tag", "QX0QX S\n1 5A 8C 8B 8D", "QX0QX\nS1 5A 8C 8B 8D"},
        StreamCase{"unknown character", "VVV * S1 5A 8* 8B 8D * *", "VVV *\nS1 5A 8* 8B 8D\n* *"},
        StreamCase{"prosigns", "S1 5A 8C 8B 8D <AS> S2 8A 40 41 0C <SK>",
                   "S1 5A 8C 8B 8D\n<AS>\nS2 8A 40 41 0C\n<SK>"},
        StreamCase{"two frames in one word", "S15A8C8B8DS28A40410CK",
                   "S1 5A 8C 8B 8D\nS2 8A 40 41 0C\nK"},
        StreamCase{"lower case", "de qx0qx s1 5a 8c 8b 8d", "de qx0qx\nS1 5A 8C 8B 8D"},
        StreamCase{"non-ASCII letters", "VVV \xC3\x84\xC3\x96 S1 5A 8\xC3\x96 8B 8D \xC3\x89",
                   "VVV \xC3\x84\xC3\x96\nS1 5A 8\xC3\x96 8B 8D\n\xC3\x89"},
        StreamCase{"a frame cut short by the next tag", "S1 5A 8C S2 8A 40 41 0C",
                   "S1 5A 8C\nS2 8A 40 41 0C"},
        StreamCase{"S that starts no tag", "SOS S S1 5A 8S 8B 8S S2 8A 40 41 0C",
                   "SOS S\nS1 5A 8S 8B 8S\nS2 8A 40 41 0C"},
        // Inside a word a tag needs eight hexadecimal digits after it, blanks allowed.
        StreamCase{"tag inside a word with blanks after it", "VVVS1 5A 8C\n8B 8D",
                   "VVV\nS1 5A 8C 8B 8D"},
        StreamCase{"date in a note", "Kestrin-2 pass 14.03.2024 19:41 UTC",
                   "Kestrin-2 pass 14.03.2024 19:41 UTC"},
        StreamCase{"times in notes", "AOS 19:41 weak\nS1 5A 8C 8B 8D\nLOS 19:53",
                   "AOS 19:41 weak\nS1 5A 8C 8B 8D\nLOS 19:53"},
        StreamCase{"tag inside a word with too few digits", "QRSS1 5A 8C 8B", "QRSS1 5A 8C 8B"},
        StreamCase{"tag inside a word, another inside its characters", "XS1 5AS2 8A 40 41 0C",
                   "XS1 5A\nS2 8A 40 41 0C"},
        StreamCase{"tag inside a word ended by a frame", "XS1 5A S1 5A 8C 8B 8D",
                   "XS1 5A\nS1 5A 8C 8B 8D"},
        StreamCase{"word tag inside a frame", "S1 5A 8S 1B 8D S2 8A 40 41 0C",
                   "S1 5A 8S 1B 8D\nS2 8A 40 41 0C"},
        StreamCase{"tag at the end", "VVV S1", "VVV\nS1"},
        StreamCase{"S at the end", "VVV S", "VVV S"}, StreamCase{"blanks only", " \n\t \r\n ", ""},
        StreamCase{"runs of blanks", "  VVV   DE\t QX0QX  \n\n  K  ", "VVV DE QX0QX\nK"},
        StreamCase{"lines of notes stay apart",
                   "QX0QX de QX0QX\nS1 5A 8C 8B 8D\nnote 1\nthe end\nS2 8A 40 41 0C",
                   "QX0QX de QX0QX\nS1 5A 8C 8B 8D\nnote 1\nthe end\nS2 8A 40 41 0C"},
        StreamCase{"broken UTF-8", "A\xC3 S1 \xE2\x82 5A 8C 8B 8\x80\xFF",
                   "A\xC3\nS1 \xE2\x82"
                   "5 A8 C8 B8\n\x80\xFF"}),
    [](const auto& test) {
        std::string name = test.param.name;
        // gtest needs test names made only of letters, digits and '_', so every other byte becomes
        // '_'.
        for (char& c : name) c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
        return name;
    });

// Every complete frame of a stream decodes with the bytes that were sent.
TEST(CwStream, FramesDecodeWithTheirBytes) {
    // The stream loses blanks, wraps a line inside a frame, uses lower case, and ends in a
    // prosign. After the split, the frames are the second and third lines, which are found by
    // their line breaks.
    const std::string lines = SplitCwStream("VVVS15A8C 8B\n8DS2 8a4041 0c<AR>");
    const std::size_t first = lines.find('\n');
    const std::size_t second = lines.find('\n', first + 1);
    const std::size_t third = lines.find('\n', second + 1);
    const LineReading s1 =
        ReadBeaconLine(std::string_view(lines).substr(first + 1, second - first - 1));
    const LineReading s2 =
        ReadBeaconLine(std::string_view(lines).substr(second + 1, third - second - 1));
    ASSERT_TRUE(s1.IsFrame() && s2.IsFrame()) << lines;
    EXPECT_EQ(s1.frame.raw, (std::array<std::uint8_t, 4>{0x5A, 0x8C, 0x8B, 0x8D}));
    EXPECT_EQ(s2.frame.raw, (std::array<std::uint8_t, 4>{0x8A, 0x40, 0x41, 0x0C}));
}

// What the box shows is converted piece by piece, so no piece may end inside a character.
TEST(CwStream, ReturnsWholeCharacters) {
    // The stream holds 2-, 3- and 4-byte characters fed one byte at a time, so the splitter must
    // hold back a lead byte until its character is complete.
    const std::string stream = "VVV \xC3\x84\xE2\x82\xAC S1 5A 8\xF0\x9F\x98\x80 8B 8D \xC3\x89";
    CwStreamSplitter splitter;
    std::string lines;
    for (const char c : stream) {
        const std::string piece = splitter.Feed(std::string_view(&c, 1));
        EXPECT_FALSE(EndsInsideCharacter(piece)) << lines << " + " << piece;
        lines += piece;
    }
    EXPECT_EQ(lines + splitter.Finish(), SplitCwStream(stream));
}

// A stream that goes on after Finish starts without a line break, as a new one.
TEST(CwStream, FinishStartsAfresh) {
    CwStreamSplitter splitter;
    EXPECT_TRUE(splitter.AtStart());
    EXPECT_EQ(splitter.Feed("VVV S1 5A"), "VVV\nS1 5A");
    EXPECT_FALSE(splitter.AtStart());
    // The trailing S could still begin a tag, so it is held back. Finish then gives it out as
    // plain text and resets, so the next Feed starts with no line break.
    EXPECT_EQ(splitter.Feed(" 8C S"), " 8C");
    EXPECT_EQ(splitter.Finish(), " S");
    EXPECT_TRUE(splitter.AtStart());
    EXPECT_EQ(splitter.Feed("S2 8A 40 41 0C"), "S2 8A 40 41 0C");
}

// The window shows a line as arriving while it may still grow.
TEST(CwStream, TellsWhetherTheLastLineMayStillGrow) {
    CwStreamSplitter splitter;
    EXPECT_FALSE(splitter.LineOpen());
    EXPECT_EQ(splitter.Feed("VVV"), "VVV");
    EXPECT_TRUE(splitter.LineOpen());  // plain text goes on until the next line starts
    // The tag starts a new line, so the text before it ends and the break comes first.
    EXPECT_EQ(splitter.Feed(" S1 5A 8C"), "\nS1 5A 8C");
    EXPECT_TRUE(splitter.LineOpen());
    EXPECT_EQ(splitter.Feed(" 8B 8D "), " 8B 8D");
    // With eight characters after the tag, the frame is complete. The trailing blank is held,
    // since what follows opens a new line anyway.
    EXPECT_FALSE(splitter.LineOpen());  // complete at its eighth character
    EXPECT_EQ(splitter.Feed("QSB"), "\nQSB");
    EXPECT_TRUE(splitter.LineOpen());
    // Finish has nothing left to give, and afterwards no line is open.
    EXPECT_EQ(splitter.Finish(), "");
    EXPECT_FALSE(splitter.LineOpen());
}

}  // namespace
}  // namespace kestrin
