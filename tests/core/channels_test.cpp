/*
 * Checks the fixed catalogue of eight channels and how channel values are read back from the frame
 * stores that Decode fills. Channels 1 to 4 come from S1 frames and 5 to 8 from S2 frames.
 * ChannelSeries gives one value per decoded frame of the channel's kind. ReadoutText formats a
 * value with the given decimal mark, and gives nothing when the current text has no frame of that
 * kind.
 */
#include "core/channels.h"

#include <gtest/gtest.h>

#include <memory>

#include "core/frame_store.h"
#include "recognisable_module.h"

namespace kestrin {
namespace {

using test::Decode;

TEST(Channels, CatalogueNamesAndTitles) {
    const char* titles[] = {
        "RSSI",           "Batt Ch #1 [V]",  "Batt Ch #2 [V]",  "Batt Ch #3 [V]",
        "Batt Ch #4 [V]", "Temp Batt A [C]", "Temp Batt B [C]", "Solar Curr [mA]"};
    for (int i = 1; i <= ChannelCount; ++i) {
        ASSERT_NE(FindChannel(i), nullptr);
        EXPECT_EQ(FindChannel(i)->index, i);
        EXPECT_EQ(ChannelTitle(*FindChannel(i)), titles[i - 1]);
        // Channels 1 to 4 belong to S1 frames and channels 5 to 8 to S2 frames.
        EXPECT_EQ(FindChannel(i)->kind, i <= 4 ? FrameKind::S1 : FrameKind::S2);
    }
    // The catalogue is numbered 1 to ChannelCount, so 0 and 9 both fall outside it.
    EXPECT_EQ(FindChannel(0), nullptr);
    EXPECT_EQ(FindChannel(9), nullptr);
}

TEST(Channels, StartsZeroFilled) {
    const auto m = std::make_unique<Module1>();
    EXPECT_EQ(m->Frames[FrameKind::S1].count, 0);
    EXPECT_EQ(m->Frames[FrameKind::S2].count, 0);
    for (int slot = 1; slot <= SlotCount; ++slot) {
        EXPECT_EQ(*m->Frames[FrameKind::S1].Slot(slot), FrameValues{});
        EXPECT_EQ(*m->Frames[FrameKind::S2].Slot(slot), FrameValues{});
    }
    EXPECT_EQ(m->Frames[FrameKind::S1].Slot(0), nullptr) << "slots are numbered from 1";
}

TEST(Channels, SeriesFollowsTheCountOfTheChannelsKind) {
    auto m = std::make_unique<Module1>();
    // Channel 8 reads ColD of the S2 frame's fourth byte, so the three S2 frames ending in 0C, 0D
    // and 0E give 120, 125 and 118.
    m->ConvTable[0x0C].ColD = 120;
    m->ConvTable[0x0D].ColD = 125;
    m->ConvTable[0x0E].ColD = 118;
    Decode(*m, "S2 00 00 00 0C\nS1 01 00 00 00\nS2 00 00 00 0D\nS2 00 00 00 0E");
    EXPECT_EQ(ChannelSeries(m->Frames, 8), (std::vector<double>{120, 125, 118}));
    // The S1 frame between the S2 frames does not enter channel 8's series, and channel 1 sees
    // only that single S1 frame with its raw byte 1.
    EXPECT_EQ(ChannelSeries(m->Frames, 1), (std::vector<double>{1}));
    EXPECT_TRUE(ChannelSeries(m->Frames, 9).empty());

    std::string many;
    for (int i = 0; i < 120; ++i) many += "S1 01 00 00 00\n";
    Decode(*m, many);
    // 120 frames are decoded, but the series stops at 100 values, one per slot.
    EXPECT_EQ(ChannelSeries(m->Frames, 1).size(), 100u);
}

TEST(Channels, ReadoutShowsOnlyFramesOfTheCurrentText) {
    auto m = std::make_unique<Module1>();
    m->ConvTable[0x8C].ColA = 3.3005;
    EXPECT_EQ(ReadoutText(m->Frames, 1, 1, "."), "") << "nothing decoded yet";

    Decode(*m, "S1 5A 8C 8C 8C\nS2 8C 00 00 00");
    // Channel 1 shows the raw byte 0x5A as the whole number 90, while channel 2 shows ColA of
    // 0x8C, which is 3.3005, rounded to three decimals.
    EXPECT_EQ(ReadoutText(m->Frames, 1, 1, "."), "90");
    EXPECT_EQ(ReadoutText(m->Frames, 2, 1, "."), "3.301");
    EXPECT_EQ(ReadoutText(m->Frames, 5, 1, ","), "3,301");
    EXPECT_EQ(ReadoutText(m->Frames, 6, 1, "."), "0.000");

    Decode(*m, "S2 8C 00 00 00");
    // The new text has no S1 frame, so the S1 count drops to 0 and channel 1 shows nothing, even
    // though slot 1 still holds 90.
    EXPECT_EQ(ReadoutText(m->Frames, 1, 1, "."), "") << "the S1 frame of the earlier text is gone";
    EXPECT_EQ(ReadoutText(m->Frames, 5, 1, "."), "3.301");
}

}  // namespace
}  // namespace kestrin
