/*
 * Tests ParagraphReadings, which holds a reading for each paragraph of a text. Replace swaps a
 * range of paragraphs for readings made beforehand with ReadParagraph, and the object keeps frame
 * totals, near-miss counts and frame places up to date. Apply writes the frames into a module's
 * stores and returns the places of the first and last stored frame of each kind. The main test
 * checks this after thousands of random edits, against a fresh decode of the joined text and
 * against a plain line-by-line reading. The other tests cover frame and line numbering, the newest
 * frame, re-reading a split frame's rest, two frames on one line, and refused ranges.
 */
#include "core/paragraph_readings.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "recognisable_module.h"

namespace kestrin {
namespace {

using test::RecognisableModule;

std::string Joined(const std::vector<std::string>& paragraphs) {
    std::string text;
    // Paragraphs are joined with "\n", giving the single text a whole decode reads.
    for (std::size_t i = 0; i < paragraphs.size(); ++i) text += (i ? "\n" : "") + paragraphs[i];
    return text;
}

// Both the counts and every slot from 1 to SlotCount must match, including slots above the count
// that still hold older frames.
void ExpectSameState(const Module1& a, const Module1& b) {
    for (const FrameKind kind : FrameKinds) {
        ASSERT_EQ(a.Frames[kind].count, b.Frames[kind].count);
        for (int slot = 1; slot <= SlotCount; ++slot)
            ASSERT_EQ(*a.Frames[kind].Slot(slot), *b.Frames[kind].Slot(slot)) << "slot " << slot;
    }
}

// What the paragraphs must add up to, read line by line from the joined text, each line linked
// to the one before.
struct Expected {
    ReadingTotals totals;
    FramePlaces places;
};

// A place is a paragraph index and a line within that paragraph.
Expected ReadLineByLine(const std::vector<std::string>& paragraphs) {
    Expected expected;
    std::array<int, 2> seen{};
    std::optional<LineReading> previous;
    for (std::size_t p = 0; p < paragraphs.size(); ++p) {
        std::size_t line = 0;
        std::size_t start = 0;
        const std::string& text = paragraphs[p];
        while (true) {
            const std::size_t end = std::min(text.find('\n', start), text.size());
            LineReading reading = ReadBeaconLine(std::string_view(text).substr(start, end - start));
            // Each line is linked to the line before it even across paragraph boundaries, so a
            // frame split over two paragraphs is read as one.
            LinkSplitFrame(previous ? &*previous : nullptr, reading);
            previous = reading;
            if (reading.IsFrame()) {
                const auto k = static_cast<std::size_t>(reading.frame.kind);
                ++expected.totals.frames[k];
                expected.totals.doubtful += reading.IsDoubtful();
                if (++seen[k] == 1) expected.places.first[k] = {p, line};
                // This is the place of the last frame that still fits in the store, not of the
                // last frame read.
                if (seen[k] <= SlotCount) expected.places.lastStored[k] = {p, line};
            }
            // A line with two frames adds one more to the near-miss count, so it counts twice, as
            // TwoFramesOnALineCountAsTwoNotRead requires.
            expected.totals.nearMisses +=
                reading.IsNearMiss() + (reading.reason == NearMissReason::TwoFrames);
            if (end == text.size()) break;
            start = end + 1;
            ++line;
        }
    }
    return expected;
}

// Random edits of a paragraph list: after each, the stores must be exactly what decoding the
// whole joined text leaves, stale slots above the counts included, and the totals and places
// what reading it line by line gives.
TEST(ParagraphReadings, EveryEditEndsAsAWholeDecodeWould) {
    // Each pattern has up to four %02X fields filled with random bytes. Together they cover
    // lowercase tags, missing blanks, a doubtful letter, notes, empty lines, short frames, extra
    // bytes, frame starts and rests on separate lines, and two frames on one line.
    const std::vector<std::string> pieces = {"S1 5A 8C 8B 8D",
                                             "s2 8a 40 41 0c",
                                             "S2%02X%02X%02X%02X",
                                             "S1 %02X %02X %02X %02X",
                                             "S2 8A 4O 41 0C",
                                             "note",
                                             "",
                                             "S1 5A 8C 8B",
                                             "S1 5A 8C 8B 8D\nS2 01 02 03 04",
                                             "S2 8A 40 41 0C 00",
                                             "S1 %02X",
                                             "8C 8B 8D",
                                             "S2 %02X %02X\n%02X %02X",
                                             "%02X %02X",
                                             "S1 5A 8C 8B 8D S2 8A 40 41 0C"};
    std::mt19937 random(8032016);
    auto piece = [&] {
        const std::string& pattern = pieces[random() % pieces.size()];
        char line[64];
        std::snprintf(line, sizeof line, pattern.c_str(), random() % 256, random() % 256,
                      random() % 256, random() % 256);
        return std::string(line);
    };

    std::vector<std::string> paragraphs{""};
    ParagraphReadings readings;
    ASSERT_TRUE(readings.Replace(0, 0, {ParagraphReadings::ReadParagraph("")}));
    auto cached = RecognisableModule();
    auto whole = RecognisableModule();
    for (int edit = 0; edit < 3000; ++edit) {
        // The first index can equal the size, so paragraphs can be added at the end; removed is
        // clipped so it never runs past the last paragraph.
        const std::size_t first = random() % (paragraphs.size() + 1);
        const std::size_t removed = std::min<std::size_t>(random() % 4, paragraphs.size() - first);
        // Many frames at times, so the counts pass the hundred slots.
        const std::size_t count = edit % 100 == 0 ? 150 : random() % 4;
        std::vector<std::string> added;
        std::vector<ParagraphReadings::Paragraph> read;
        for (std::size_t i = 0; i < count; ++i) {
            added.push_back(piece());
            read.push_back(ParagraphReadings::ReadParagraph(added.back()));
        }
        if (paragraphs.size() - removed + added.size() == 0) continue;
        paragraphs.erase(paragraphs.begin() + static_cast<std::ptrdiff_t>(first),
                         paragraphs.begin() + static_cast<std::ptrdiff_t>(first + removed));
        paragraphs.insert(paragraphs.begin() + static_cast<std::ptrdiff_t>(first), added.begin(),
                          added.end());
        ASSERT_TRUE(readings.Replace(first, removed, std::move(read)));
        ASSERT_EQ(readings.size(), paragraphs.size());

        // cached is updated only through the readings, while whole is decoded from scratch; both
        // start from the same module.
        const FramePlaces places = readings.Apply(cached->Frames, cached->ConvTable);
        test::Decode(*whole, Joined(paragraphs));
        ExpectSameState(*cached, *whole);

        const Expected expected = ReadLineByLine(paragraphs);
        ASSERT_EQ(readings.totals().frames, expected.totals.frames);
        ASSERT_EQ(readings.totals().doubtful, expected.totals.doubtful);
        ASSERT_EQ(readings.totals().nearMisses, expected.totals.nearMisses);
        ASSERT_EQ(places.first, expected.places.first);
        ASSERT_EQ(places.lastStored, expected.places.lastStored);
    }
}

TEST(ParagraphReadings, NumbersFramesOfEachKindAcrossParagraphs) {
    ParagraphReadings readings;
    std::vector<ParagraphReadings::Paragraph> paragraphs;
    for (const char* text :
         {"S1 01 02 03 04", "note\nS2 01 02 03 04\nS1 01 02 03 04", "", "S1 01 02 03 04"})
        paragraphs.push_back(ParagraphReadings::ReadParagraph(text));
    ASSERT_TRUE(readings.Replace(0, 0, std::move(paragraphs)));
    // FrameNumber gives 0 for a line that is not a frame and for a place past the last paragraph.
    EXPECT_EQ(readings.FrameNumber({0, 0}), 1);
    EXPECT_EQ(readings.FrameNumber({1, 0}), 0) << "a note is no frame";
    EXPECT_EQ(readings.FrameNumber({1, 1}), 1) << "S2 frames are numbered on their own";
    EXPECT_EQ(readings.FrameNumber({1, 2}), 2);
    EXPECT_EQ(readings.FrameNumber({3, 0}), 3);
    EXPECT_EQ(readings.FrameNumber({4, 0}), 0) << "past the last paragraph";

    EXPECT_EQ(readings.FramePlace(FrameKind::S1, 2), (LinePlace{1, 2}));
    EXPECT_EQ(readings.FramePlace(FrameKind::S2, 1), (LinePlace{1, 1}));
    EXPECT_FALSE(readings.FramePlace(FrameKind::S2, 2).Exists());
    EXPECT_EQ(readings.LineNumber({1, 2}), 4u);
    EXPECT_EQ(readings.LineNumber({3, 0}), 6u) << "an empty paragraph is a line too";
}

// The readout's newest frames during a pass: the last of each kind, in a paragraph's later line
// too, and never the line a receiver is still writing, which is not complete.
TEST(ParagraphReadings, FindsTheNewestFrameOfEachKindPassingOverTheLineStillArriving) {
    ParagraphReadings readings;
    std::vector<ParagraphReadings::Paragraph> paragraphs;
    for (const char* text : {"S1 01 02 03 04", "S2 01 02 03 04\nS1 05 06 07 08", "73 DE QX0QX",
                             "S1 09 0A 0B 0C", "S1 0D 0E"})
        paragraphs.push_back(ParagraphReadings::ReadParagraph(text));
    ASSERT_TRUE(readings.Replace(0, 0, std::move(paragraphs)));
    struct Case {
        FrameKind kind;
        LinePlace passedOver;
        LinePlace newest;
    };
    // The line passed over is skipped as though it were not there. Passing over S1 at {3, 0} falls
    // back to the S1 in paragraph 1's second line. Passing over {4, 0}, which is not a complete
    // frame, leaves {3, 0} as the newest. S2 has only one frame, so passing over it leaves none.
    for (const Case& c : std::vector<Case>{
             {FrameKind::S1, {}, {3, 0}},
             {FrameKind::S1, {3, 0}, {1, 1}},
             {FrameKind::S1, {4, 0}, {3, 0}},
             {FrameKind::S2, {}, {1, 0}},
             {FrameKind::S2, {1, 0}, {}},
         }) {
        EXPECT_EQ(readings.LastFrame(c.kind, c.passedOver), c.newest)
            << FrameTag(c.kind) << " passing over " << c.passedOver.paragraph;
    }
    EXPECT_FALSE(ParagraphReadings().LastFrame(FrameKind::S1).Exists()) << "an empty text";
}

// The rest of a split frame is read with the line before it: an edit of that line, or of the
// paragraphs between, changes the rest's reading and the count of lines not read.
TEST(ParagraphReadings, AnEditBeforeASplitFramesRestReadsTheRestAgain) {
    auto read = [](std::initializer_list<const char*> texts) {
        std::vector<ParagraphReadings::Paragraph> paragraphs;
        for (const char* text : texts) paragraphs.push_back(ParagraphReadings::ReadParagraph(text));
        return paragraphs;
    };
    ParagraphReadings readings;
    ASSERT_TRUE(readings.Replace(0, 0, read({"S1 5A 8C", "8B 8D", "note"})));
    EXPECT_EQ(readings[1].line.reason, NearMissReason::SplitRest);
    // Both the start and its rest count as lines not read.
    EXPECT_EQ(readings.totals().nearMisses, 2);

    ASSERT_TRUE(readings.Replace(0, 1, read({"S1 5A 8C 8B 8D"})));  // the frame mended
    EXPECT_EQ(readings[1].line.cls, LineClass::Plain);
    EXPECT_EQ(readings.totals().nearMisses, 0);

    ASSERT_TRUE(readings.Replace(1, 0, read({"S2 8A 40"})));  // a start before the rest again
    EXPECT_EQ(readings[2].line.reason, NearMissReason::SplitRest);
    EXPECT_EQ(readings.totals().nearMisses, 2);

    ASSERT_TRUE(readings.Replace(1, 1, {}));  // its start removed
    EXPECT_EQ(readings[1].line.cls, LineClass::Plain);
    EXPECT_EQ(readings.totals().nearMisses, 0);

    ParagraphReadings::ReadText pasted = ParagraphReadings::ReadParagraphs(
        std::string("S1") + std::string(ParagraphSeparator) + "5A 8C 8B 8D");
    EXPECT_EQ(pasted.paragraphs[1].line.reason, NearMissReason::SplitRest);
    EXPECT_EQ(pasted.totals.nearMisses, 1);
    // ReadParagraphs splits at ParagraphSeparator and reads the pieces in order. ReplaceRead then
    // puts the two pasted paragraphs in place of paragraph 0. "8B 8D", now paragraph 2, follows a
    // rest that already holds four bytes, so it reads as plain.
    ASSERT_TRUE(readings.ReplaceRead(0, 1, std::move(pasted)));
    EXPECT_EQ(readings[1].line.reason, NearMissReason::SplitRest);
    EXPECT_EQ(readings[2].line.cls, LineClass::Plain) << "8B 8D after four bytes";
    EXPECT_EQ(readings.totals().nearMisses, 1);
}

TEST(ParagraphReadings, TwoFramesOnALineCountAsTwoNotRead) {
    ParagraphReadings readings;
    ASSERT_TRUE(readings.Replace(
        0, 0, {ParagraphReadings::ReadParagraph("S2 8E 46 45 12 S1 64 8C 8B 8D")}));
    EXPECT_EQ(readings.totals().nearMisses, 2);
    EXPECT_EQ(readings.totals().Frames(FrameKind::S1) + readings.totals().Frames(FrameKind::S2), 0);
}

TEST(ParagraphReadings, RefusesARangeOutsideItsParagraphs) {
    ParagraphReadings readings;
    // On an empty object, a range starting at 1 is past the end. Below, removing two paragraphs
    // from index 1 of a two-paragraph text is refused too, and the size stays unchanged.
    EXPECT_FALSE(readings.Replace(1, 0, {}));
    ASSERT_TRUE(readings.Replace(0, 0, {{}, {}}));
    EXPECT_FALSE(readings.Replace(1, 2, {}));
    EXPECT_EQ(readings.size(), 2u);
}

}  // namespace
}  // namespace kestrin
