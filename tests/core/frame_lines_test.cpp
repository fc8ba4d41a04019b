#include "core/frame_lines.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kestrin {
namespace {

struct SplitCase {
    std::string name;
    std::string text;
    std::string lines;
};

void PrintTo(const SplitCase& c, std::ostream* os) {
    *os << c.name;
}

std::string Joined(const std::vector<FramesOnLinesLine>& lines) {
    std::string text;
    for (const FramesOnLinesLine& line : lines) {
        if (!text.empty()) text += '\n';
        text += line.text;
    }
    return text;
}

class FramesOnLinesTest : public ::testing::TestWithParam<SplitCase> {};

TEST_P(FramesOnLinesTest, PutsFramesOnLinesWithoutMakingOneUp) {
    EXPECT_EQ(Joined(PutFramesOnLines(GetParam().text)), GetParam().lines);
}

// The command can be given twice: the second time changes nothing.
TEST_P(FramesOnLinesTest, LinesPutOnceStayAsTheyAre) {
    EXPECT_EQ(Joined(PutFramesOnLines(GetParam().lines)), GetParam().lines);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FramesOnLinesTest,
    ::testing::Values(
        // A line with one obvious reading becomes the line its note offers, whatever stands
        // between the bytes; the stream's rule would have cut through them ("S2 8F -4 7- 46").
        SplitCase{"Hyphens", "S2 8F-47-46-15", "S2 8F 47 46 15"},
        SplitCase{"FullStops", "S2 8F.47.46.15", "S2 8F 47 46 15"},
        SplitCase{"Commas", "S2 8F,47,46,15", "S2 8F 47 46 15"},
        SplitCase{"Slashes", "S2 8F/47/46/15", "S2 8F 47 46 15"},
        SplitCase{"Colons", "S2 8F:47:46:15", "S2 8F 47 46 15"},
        SplitCase{"MarkAfter", "S2 8F 47 46 14.", "S2 8F 47 46 14"},
        SplitCase{"MisreadTag", "SI 58 8C 8B 8C", "S1 58 8C 8B 8C"},
        // Separators among other text have no one reading: the line stays as it is, and the
        // lines around it are split all the same.
        SplitCase{"SeparatorsInAStream", "VVV S2 8F-47-46-15 K\nVVV S1 5A 8C 8B 8D",
                  "VVV S2 8F-47-46-15 K\nVVV\nS1 5A 8C 8B 8D"},
        SplitCase{"FrameEndingInsideAWord", "S1 5A 8C 8B 8D7", "S1 5A 8C 8B 8D7"},
        SplitCase{"SeparatorsOverTwoLines", "S1 5A-8C\n8B 8D", "S1 5A-8C\n8B 8D"},
        SplitCase{"TwoFrames", "S2 8E 46 45 12 S1 64 8C 8B 8D", "S2 8E 46 45 12\nS1 64 8C 8B 8D"},
        SplitCase{"FrameWithANote", "S1 5A 8C 8B 8D QSB", "S1 5A 8C 8B 8D\nQSB"},
        SplitCase{"NoteBeforeAFrame", "AOS 19:41 S1 5A 8C 8B 8D", "AOS 19:41\nS1 5A 8C 8B 8D"},
        SplitCase{"FrameOverTwoLines", "VVV S2 8C\n3F 41 0C K", "VVV\nS2 8C 3F 41 0C\nK"},
        SplitCase{"LostBlanks", "VVVS15A8C8B8DS28A40410C", "VVV\nS1 5A 8C 8B 8D\nS2 8A 40 41 0C"},
        // Frames stay as they are: a doubtful byte is the operator's to correct, and a weak
        // frame keeps the mark that says so.
        SplitCase{"DoubtfulFrame", "S2 8A 4O 41 0C", "S2 8A 4O 41 0C"},
        SplitCase{"WeakFrame", "S1 5A 8C 8B 8D ?\nS2 8A 40 41 0C",
                  "S1 5A 8C 8B 8D ?\nS2 8A 40 41 0C"},
        SplitCase{"Notes", "Kestrin-2 pass 14.03.2024\nAOS 19:41 weak",
                  "Kestrin-2 pass 14.03.2024\nAOS 19:41 weak"}),
    [](const auto& test) { return test.param.name; });

// A line kept or read as meant is still that line, so a received line keeps its time; lines the
// split made are new.
TEST(FramesOnLinesSources, NameTheLineEachLineStandsFor) {
    const std::vector<FramesOnLinesLine> lines =
        PutFramesOnLines("VVV S1 5A 8C 8B 8D\nS2 8F-47-46-15\nQSB");
    ASSERT_EQ(lines.size(), 4U);
    EXPECT_EQ(lines[0].source, FramesOnLinesLine::NoSource);
    EXPECT_EQ(lines[1].source, FramesOnLinesLine::NoSource);
    EXPECT_EQ(lines[2].text, "S2 8F 47 46 15");
    EXPECT_EQ(lines[2].source, 1U);
    EXPECT_EQ(lines[3].source, 2U);
}

}  // namespace
}  // namespace kestrin
