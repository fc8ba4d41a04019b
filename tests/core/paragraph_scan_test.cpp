// ReadParagraphs, the quick reading of a pasted text, against ReadParagraph, the reading of one
// paragraph at a time whose paragraphs Replace links: the same lines, classes, reasons and bytes,
// and the same totals.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "core/paragraph_readings.h"

namespace kestrin {
namespace {

const std::string Separator(ParagraphSeparator);

std::vector<std::string> Paragraphs(const std::string& text) {
    std::vector<std::string> paragraphs;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = text.find(Separator, start);
        paragraphs.push_back(text.substr(start, end == std::string::npos ? end : end - start));
        if (end == std::string::npos) return paragraphs;
        start = end + Separator.size();
    }
}

void ExpectSameReading(const LineReading& quick, const LineReading& careful) {
    EXPECT_EQ(quick.cls, careful.cls);
    EXPECT_EQ(quick.frame.kind, careful.frame.kind);
    EXPECT_EQ(quick.frame.raw, careful.frame.raw);
    EXPECT_EQ(quick.doubtful, careful.doubtful);
    EXPECT_EQ(quick.reason, careful.reason);
    EXPECT_EQ(quick.tagDigit, careful.tagDigit);
    EXPECT_EQ(quick.allDigits, careful.allDigits);
    EXPECT_EQ(quick.count, careful.count);
    EXPECT_EQ(quick.startsFrame, careful.startsFrame);
    EXPECT_EQ(quick.bytesOnly, careful.bytesOnly);
}

void ExpectReadAsParagraphs(const std::string& text) {
    SCOPED_TRACE("text '" + text + "'");
    const ParagraphReadings::ReadText read = ParagraphReadings::ReadParagraphs(text);
    std::vector<ParagraphReadings::Paragraph> paragraphs;
    for (const std::string& paragraph : Paragraphs(text))
        paragraphs.push_back(ParagraphReadings::ReadParagraph(paragraph));
    ParagraphReadings careful;
    ASSERT_TRUE(careful.Replace(0, 0, std::move(paragraphs)));
    ASSERT_EQ(read.paragraphs.size(), careful.size());
    for (std::size_t p = 0; p < careful.size(); ++p) {
        const ParagraphReadings::Paragraph& quick = read.paragraphs[p];
        ASSERT_EQ(quick.LineCount(), careful[p].LineCount()) << "paragraph " << p;
        for (std::size_t i = 0; i < quick.LineCount(); ++i)
            ExpectSameReading(quick.Line(i), careful[p].Line(i));
    }
    EXPECT_EQ(read.totals.frames, careful.totals().frames);
    EXPECT_EQ(read.totals.doubtful, careful.totals().doubtful);
    EXPECT_EQ(read.totals.nearMisses, careful.totals().nearMisses);
}

// Each line alone, between other lines, and near the text's end, where fewer than sixteen bytes
// are left: every way the quick reading can meet it.
class QuickReadingTest : public ::testing::TestWithParam<std::string> {};

TEST_P(QuickReadingTest, ReadsEveryLineAsItsParagraphAlone) {
    const std::string& line = GetParam();
    ExpectReadAsParagraphs(line);
    ExpectReadAsParagraphs(line + Separator);
    ExpectReadAsParagraphs("S1 5A 8C 8B 8D" + Separator + line + Separator + "note" + Separator);
    ExpectReadAsParagraphs(line + Separator + std::string(40, 'x') + Separator + line);
    ExpectReadAsParagraphs("x\n" + line + "\n" + line + Separator + line);
    ExpectReadAsParagraphs("S1 5A 8C\n" + line + Separator + "S1" + Separator + line);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, QuickReadingTest,
    ::testing::Values(
        // Frames in the spellings copies use, and in others.
        "S1 5A 8C 8B 8D", "s28a40410c", "S2 8a 40 41 0C", "S 1 5 A 8C8B 8D", " S1 5A8C 8B8D ",
        "S1  5A  8C  8B  8D", "s2 ff ff ff ff", "S1 00 00 00 00",
        // Doubtful bytes, tabs, characters beyond ASCII.
        "S2 8A 4O 41 0C", "S1ZZ8C8C8C", "S1 5A 8C 8B 8\xC3\xA9", "S1\t5A 8C 8B 8D",
        "S1 5A 8C 8B 8D\t", "\xC2\xA0S1 5A 8C 8B 8D", "S1 5A 8C 8B 8\xE2\x82\xAC",
        // Near misses of every reason.
        "S1 5A 8C 8B", "S1 5A 8C 8B 8D 7", "S1 5A 8C 8B 8D 00", "S3 5A 8C 8B 8D",
        "19:43:02 S1 5A 8C 8B 8D", "S1 5A 8C 8B 8D qsb", "s3 11 22 33 44", "S1 5A8", "S2 1234",
        "x S1 12 34 56", "S 1 5A 8C 8B 8D 9E", "S1 5A S2 8C 8B 8D",
        // The near misses of one slip, and what may be a frame's start or rest.
        "SI 58 8C 8B 8C", "sl 58 8c 8b 8c", "S! 58 8C 8B 8C", "SZ 8A 40 41 0C", "51 5A 8C 8B 8D",
        " 52 8a 40 41 0c", "51 S1 5A 8C 8B", "S1: 5A 8C 8B 8C", "S1-5A8C8B8C", "S2 8F-47-46-15",
        "S1/5A/8C/8B/8D", "S2 8F 47 46 14.", "S1 5A 8C 8B 8D AR", "S12 5A 8C 8B 8D",
        "S2 8E 46 45 12 S1 64 8C 8B 8D", "S1 5A 8C GT 8D AR", "s15a8c8b8d ar", "5A 8C 8B 8D",
        "I5 8C 8B 8C", "65 8C 8B 8C", "8S 8C 8B 8C", "8B 8D", "  8B   8D    ", "S1 5A 8C", "S1",
        "S 2 8A", "S1 5A 8C 8B", "S1 5A 8C\n8B 8D", "S1\n5A 8C 8B 8D",
        "S1 5A 8C" + Separator + "8B 8D", "S2 8A 40 41" + Separator + "0C\n0C",
        std::string("S1 5A\0"
                    "8C 8B 8D",
                    15),
        "S1 5A 8C 8B 8D\x7F", "S1 5A 8C\x0B 8B 8D", "S1 5A 8C\xC2\xAD 8B 8D",
        "S1 5A\xE2\x80\x8B"
        "8C 8B 8D",
        // Plain text.
        "", " ", "QX0QX de QX0QX", "pass 2 12:04", "73 de QX0QX", "S9 +10", "S", "5NN", "599",
        "QSO with the beacon at 21:40 UTC, signal fading", "ss1 22 33 44", "aS1 22 33 44",
        "S1 qsb fading", "S1 at 19:41:55", "SIGNAL", std::string(15, 'S'), std::string(16, ' '),
        std::string(31, '1')));

// Random texts built from the pieces lines are made of, in every length.
TEST(QuickReading, RandomTextsReadAsTheirParagraphs) {
    const std::vector<std::string> pieces = {"S",
                                             "s",
                                             "1",
                                             "2",
                                             "3",
                                             "0",
                                             "9",
                                             "A",
                                             "f",
                                             "G",
                                             "O",
                                             " ",
                                             " ",
                                             "\t",
                                             "\n",
                                             "x",
                                             ":",
                                             "\xE2",
                                             "\x80",
                                             "\xC3\xA9",
                                             "\xE2\x82\xAC",
                                             "\xC2\xAD",
                                             "\xE2\x80\x8B",
                                             std::string(1, '\0'),
                                             "\x7F",
                                             "5",
                                             "I",
                                             "l",
                                             "Z",
                                             "!",
                                             "-",
                                             "/",
                                             ".",
                                             "?",
                                             "AR",
                                             "8B 8D",
                                             "S1 5A 8C",
                                             Separator,
                                             "S1 5A 8C 8B 8D",
                                             "s28a40410c",
                                             "S2 8A 4O 41 0C"};
    std::mt19937 random(1109);
    for (int text = 0; text < 40000; ++text) {
        std::string built;
        const int count = static_cast<int>(random() % 16);
        for (int i = 0; i < count; ++i) built += pieces[random() % pieces.size()];
        ExpectReadAsParagraphs(built);
        if (HasFailure()) return;
    }
}

}  // namespace
}  // namespace kestrin
