/*
 * Checks that FrameLineCache, which keeps one parsed entry per paragraph and is edited through
 * Replace, writes the same frame stores with Apply as a full DecodeBeaconText of the joined
 * paragraphs. Replace takes a start, a number of paragraphs to remove and the parsed paragraphs to
 * insert, and it refuses ranges that fall outside the cache.
 */
#include "core/frame_line_cache.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "recognisable_module.h"

namespace kestrin {
namespace {

using test::RecognisableModule;

// Paragraphs are joined with '\n', so a paragraph holding '\r' still splits into two lines for the
// whole decode.
std::string Joined(const std::vector<std::string>& paragraphs) {
    std::string text;
    for (std::size_t i = 0; i < paragraphs.size(); ++i) text += (i ? "\n" : "") + paragraphs[i];
    return text;
}

// Both counts and every slot up to SlotCount are compared, including slots above the counts.
void ExpectSameState(const Module1& a, const Module1& b) {
    ASSERT_EQ(a.S1Count, b.S1Count);
    ASSERT_EQ(a.S2Count, b.S2Count);
    for (int slot = 1; slot <= SlotCount; ++slot) {
        ASSERT_EQ(*a.S1Frames.Slot(slot), *b.S1Frames.Slot(slot)) << "S1 slot " << slot;
        ASSERT_EQ(*a.S2Frames.Slot(slot), *b.S2Frames.Slot(slot)) << "S2 slot " << slot;
    }
}

// Random edits of a paragraph list: after each, the cache must leave the stores exactly as
// decoding the whole joined text does, stale slots above the counts included.
TEST(FrameLineCache, EveryEditEndsAsAWholeDecodeWould) {
    // The pieces mix valid frames in both cases and spacings, notes, an empty line, a short frame,
    // a frame with an extra byte, and a paragraph holding two frames. Patterns with %02X get
    // random bytes.
    const std::vector<std::string> pieces = {"S1 5A 8C 8B 8D",
                                             "s2 8a 40 41 0c",
                                             "S2%02X%02X%02X%02X",
                                             "S1 %02X %02X %02X %02X",
                                             "note",
                                             "",
                                             "S1 5A 8C 8B",
                                             "S1 5A 8C 8B 8D\rS2 01 02 03 04",
                                             "S2 8A 40 41 0C 00"};
    // A fixed seed makes the 3000 edits repeat the same way on every run.
    std::mt19937 random(8032016);
    auto piece = [&] {
        const std::string& pattern = pieces[random() % pieces.size()];
        char line[64];
        // Patterns without a conversion simply leave the four numbers unused. The longest result
        // stays far below 64 bytes.
        std::snprintf(line, sizeof line, pattern.c_str(), random() % 256, random() % 256,
                      random() % 256, random() % 256);
        return std::string(line);
    };

    // The cache starts with one empty paragraph, in step with the list.
    std::vector<std::string> paragraphs{""};
    FrameLineCache cache;
    ASSERT_TRUE(cache.Replace(0, 0, {FrameLineCache::ReadParagraph("")}));
    auto cached = RecognisableModule();
    auto whole = RecognisableModule();
    for (int edit = 0; edit < 3000; ++edit) {
        // first may equal the list size, which appends, and removed is capped so the range never
        // passes the end.
        const std::size_t first = random() % (paragraphs.size() + 1);
        const std::size_t removed = std::min<std::size_t>(random() % 4, paragraphs.size() - first);
        // Many frames at times, so the counts pass the hundred slots.
        const std::size_t count = edit % 100 == 0 ? 150 : random() % 4;
        std::vector<std::string> added;
        std::vector<FrameLineCache::Paragraph> read;
        for (std::size_t i = 0; i < count; ++i) {
            added.push_back(piece());
            read.push_back(FrameLineCache::ReadParagraph(added.back()));
        }
        // Edits that would leave no paragraph are skipped, so the list always keeps at least one.
        if (paragraphs.size() - removed + added.size() == 0) continue;
        paragraphs.erase(paragraphs.begin() + static_cast<std::ptrdiff_t>(first),
                         paragraphs.begin() + static_cast<std::ptrdiff_t>(first + removed));
        paragraphs.insert(paragraphs.begin() + static_cast<std::ptrdiff_t>(first), added.begin(),
                          added.end());
        ASSERT_TRUE(cache.Replace(first, removed, std::move(read)));
        ASSERT_EQ(cache.size(), paragraphs.size());

        // Both modules carry their slots over from earlier edits, so stale slots left by one edit
        // are compared after the next.
        cache.Apply(*cached);
        DecodeBeaconText(*whole, Joined(paragraphs));
        ExpectSameState(*cached, *whole);
    }
}

TEST(FrameLineCache, RefusesARangeOutsideItsParagraphs) {
    FrameLineCache cache;
    // An empty cache has only position 0, so a start of 1 is refused.
    EXPECT_FALSE(cache.Replace(1, 0, {}));
    ASSERT_TRUE(cache.Replace(0, 0, {{}, {}}));
    // Removing two paragraphs from position 1 would pass the end of two, so it is refused and the
    // size stays 2.
    EXPECT_FALSE(cache.Replace(1, 2, {}));
    EXPECT_EQ(cache.size(), 2u);
}

}  // namespace
}  // namespace kestrin
