#include "core/line_stream.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "core/text_lines.h"

namespace kestrin {
namespace {

struct Line {
    std::size_t number;
    std::string text;
    std::size_t length;

    friend bool operator==(const Line&, const Line&) = default;
};

void PrintTo(const Line& line, std::ostream* os) {
    *os << line.number << ":'" << line.text << "'(" << line.length << ")";
}

// The lines ForEachLine cuts from the whole text, each held to its first `keep` bytes.
std::vector<Line> WholeTextLines(std::string_view text, std::size_t keep) {
    std::vector<Line> lines;
    ForEachLine(text, [&](std::string_view line) {
        lines.push_back({lines.size() + 1, std::string(line.substr(0, keep)), line.size()});
    });
    return lines;
}

// The text fed in pieces ending at the given offsets, then the rest.
std::vector<Line> StreamedLines(std::string_view text, const std::vector<std::size_t>& ends,
                                std::size_t keep) {
    std::vector<Line> lines;
    auto collect = [&](const StreamLine& line) {
        EXPECT_EQ(line.Cut(), line.length > keep);
        lines.push_back({line.number, std::string(line.text), line.length});
    };
    LineStream stream(keep);
    std::size_t start = 0;
    for (const std::size_t end : ends) {
        stream.Feed(text.substr(start, end - start), collect);
        start = end;
    }
    stream.Feed(text.substr(start), collect);
    stream.Finish(collect);
    EXPECT_EQ(stream.LineCount(), lines.size());
    return lines;
}

// Every text of up to seven characters made of 'a', CR and LF, cut into pieces in every way:
// all the ways a CR LF, an empty line or a final line end can fall on a piece's edge.
TEST(LineStreamTest, EveryChunkingOfEverySmallTextCutsAsTheWholeText) {
    const std::string alphabet = "a\r\n";
    for (std::size_t size = 0; size <= 7; ++size) {
        std::vector<std::size_t> digits(size, 0);
        while (true) {
            std::string text;
            for (const std::size_t d : digits) text += alphabet[d];
            const std::vector<Line> expected = WholeTextLines(text, LongestKeptLine);
            const std::size_t ways = size == 0 ? 1 : std::size_t{1} << (size - 1);
            for (std::size_t mask = 0; mask < ways; ++mask) {
                std::vector<std::size_t> ends;
                for (std::size_t i = 1; i < size; ++i) {
                    if ((mask >> (i - 1)) & 1U) ends.push_back(i);
                }
                ASSERT_EQ(StreamedLines(text, ends, LongestKeptLine), expected)
                    << "text '" << text << "', mask " << mask;
            }
            std::size_t i = 0;
            while (i < size && ++digits[i] == alphabet.size()) digits[i++] = 0;
            if (i == size) break;
        }
    }
}

// Longer texts, random pieces (empty ones among them) and a short limit, so that lines are
// cut inside a piece, across pieces and exactly at the limit.
TEST(LineStreamTest, RandomChunkingsOfRandomTextsCutAsTheWholeText) {
    std::mt19937 random(1234);
    const std::string alphabet("ab \r\n\r\n\0", 8);
    for (int round = 0; round < 3000; ++round) {
        std::string text(random() % 300, 'a');
        for (char& c : text) c = alphabet[random() % alphabet.size()];
        std::vector<std::size_t> ends;
        for (std::size_t at = 0; at <= text.size(); at += random() % 40) ends.push_back(at);
        const std::size_t keep = 1 + random() % 12;
        ASSERT_EQ(StreamedLines(text, ends, keep), WholeTextLines(text, keep)) << "round " << round;
    }
}

TEST(LineStreamTest, KeepsTheStartOfALongLineAndCountsAllOfIt) {
    const std::string longLine(3 * LongestKeptLine + 5, 'x');
    const std::string text = "S1 5A 8C 8B 8D\r\n" + longLine + "\r\nS2 8A 40 41 0C";
    std::vector<std::size_t> ends;
    for (std::size_t at = 0; at < text.size(); at += 4093) ends.push_back(at);
    const std::vector<Line> lines = StreamedLines(text, ends, LongestKeptLine);
    const std::vector<Line> expected = {
        {1, "S1 5A 8C 8B 8D", 14},
        {2, longLine.substr(0, LongestKeptLine), longLine.size()},
        {3, "S2 8A 40 41 0C", 14},
    };
    EXPECT_EQ(lines, expected);
}

}  // namespace
}  // namespace kestrin
