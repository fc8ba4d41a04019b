/*
 * Checks that Decode turns pasted beacon text into stored frames. A line is a frame when, ignoring
 * spaces and case, it is S1 or S2 followed by exactly eight characters, counted as characters
 * rather than bytes. Frames fill numbered slots per kind in line order, converted through the
 * module's table, and the count follows the number of frames in the current text. Slots above the
 * new count are left as they were. Frames past the last slot are counted but not stored.
 */
#include "core/decoder.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "recognisable_module.h"

namespace kestrin {
namespace {

using test::Decode;
using test::RecognisableModule;

// S1 and S2 give slot contents by reference, reading through Slot without a null check, so the
// slot must lie within 1 to SlotCount.
const FrameValues& S1(const Module1& m, int slot) {
    return *m.Frames[FrameKind::S1].Slot(slot);
}
const FrameValues& S2(const Module1& m, int slot) {
    return *m.Frames[FrameKind::S2].Slot(slot);
}

TEST(Decoder, DecodesTheExamplePaste) {
    auto m = RecognisableModule();
    Decode(*m, "S1 5A 8C 8B 8D\r\nS2 8A 40 41 0C");
    EXPECT_EQ(m->Frames[FrameKind::S1].count, 1);
    EXPECT_EQ(m->Frames[FrameKind::S2].count, 1);
    EXPECT_EQ(S1(*m, 1)[1], 0x5A) << "RSSI is the raw byte";
    EXPECT_DOUBLE_EQ(S1(*m, 1)[2], 1.40);
    EXPECT_DOUBLE_EQ(S1(*m, 1)[3], 1.39);
    EXPECT_DOUBLE_EQ(S1(*m, 1)[4], 1.41);
    // S2 positions 5 to 8 read the frame's four bytes through ColA, ColC, ColC and ColD.
    EXPECT_DOUBLE_EQ(S2(*m, 1)[5], 1.38) << "ColA";
    EXPECT_DOUBLE_EQ(S2(*m, 1)[6], 14) << "ColC";
    EXPECT_DOUBLE_EQ(S2(*m, 1)[7], 15) << "ColC";
    EXPECT_DOUBLE_EQ(S2(*m, 1)[8], 120) << "ColD";
    EXPECT_EQ(S1(*m, 1)[5], 0) << "an S1 frame writes no S2 position";
}

struct LineCase {
    std::string line;
    bool isFrame;
};

void PrintTo(const LineCase& c, std::ostream* os) {
    *os << "'" << c.line << "'";
}

class FrameLineTest : public ::testing::TestWithParam<LineCase> {};

TEST_P(FrameLineTest, RecognisesFrameLinesOnly) {
    auto m = RecognisableModule();
    Decode(*m, GetParam().line);
    EXPECT_EQ(m->Frames[FrameKind::S1].count, GetParam().isFrame ? 1 : 0)
        << "'" << GetParam().line << "'";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FrameLineTest,
    ::testing::Values(LineCase{"s1 5a 8c 8b 8d", true}, LineCase{" S1 5A8C 8B8D ", true},
                      LineCase{"S15A8C8B8D", true}, LineCase{"S1ZZ8C8C8C", true},
                      LineCase{"S1 5A 8C 8B", false}, LineCase{"S1 5A 8C 8B 8D 00", false},
                      LineCase{"S1 5A\t8C 8B 8D", false}, LineCase{"S3 5A 8C 8B 8D", false},
                      LineCase{"X1 5A 8C 8B 8D", false}, LineCase{"", false},
                      LineCase{"QSL via the bureau, 73", false},
                      LineCase{"S1 5A 8C 8B 8\xC3\xA9", true} /* ten characters, eleven bytes */,
                      LineCase{"S1 5A 8C 8B 8D\xC3\xA9", false},
                      // broken UTF-8: a stray continuation byte joins the character before it
                      LineCase{"S1\x8E 5A 8C 8B 8D", false}, LineCase{"S1 5A 8C 8B 8D\x8E", true}));

TEST(Decoder, StoresConvertedValuesByTheChannelRules) {
    auto m = RecognisableModule();
    m->ConvTable[0x8C].ColA = 4.1;
    Decode(*m, "S1 5A 8C 8C 8C\nS2 00 00 00 00\nS1ZZ8C8C8C\nS1 5A 8C 8B 8\xC3\xA9");
    EXPECT_EQ(S1(*m, 1), (FrameValues{0, 90, 4.1, 4.1, 4.1, 0, 0, 0, 0}));
    // An all-zero S2 frame still goes through row 0, whose ColC in this module is -50.
    EXPECT_EQ(S2(*m, 1), (FrameValues{0, 0, 0, 0, 0, 0, -50, -50, 0}));
    EXPECT_EQ(S1(*m, 2)[1], 0) << "a byte that is no hex reads 0";
    EXPECT_EQ(S1(*m, 2)[2], 4.1);
    // The last byte "8é" reads as 8, so position 4 takes ColA of row 8.
    EXPECT_DOUBLE_EQ(S1(*m, 3)[4], 0.08) << "the hex reading stops at the accented letter";
}

TEST(Decoder, CutsAtEveryLineBreakOfTheTextBox) {
    // LF, CRLF and CR each end a line. The "note" line between frames is skipped without taking a
    // slot.
    for (const char* sep : {"\n", "\r\n", "\r"}) {
        auto m = RecognisableModule();
        const std::string text = std::string("S1 01 02 03 04") + sep + "note" + sep +
                                 "S2 05 06 07 08" + sep + "S1 11 12 13 14" + sep;
        Decode(*m, text);
        EXPECT_EQ(m->Frames[FrameKind::S1].count, 2);
        EXPECT_EQ(m->Frames[FrameKind::S2].count, 1);
        EXPECT_EQ(S1(*m, 2)[1], 0x11) << "frames keep the order of their lines";
    }
}

TEST(Decoder, ShorterTextLeavesHigherSlotsAsTheyWere) {
    auto m = RecognisableModule();
    Decode(*m, "S1 01 00 00 00\nS1 02 00 00 00\nS1 03 00 00 00");
    // Decoding a text with one frame sets the count to 1 and rewrites only slot 1. Slots 2 and 3
    // still hold the earlier text's bytes.
    Decode(*m, "S1 09 00 00 00");
    EXPECT_EQ(m->Frames[FrameKind::S1].count, 1);
    EXPECT_EQ(S1(*m, 1)[1], 9);
    EXPECT_EQ(S1(*m, 2)[1], 2);
    EXPECT_EQ(S1(*m, 3)[1], 3);

    Decode(*m, "");
    EXPECT_EQ(m->Frames[FrameKind::S1].count, 0);
    EXPECT_EQ(m->Frames[FrameKind::S2].count, 0);
    EXPECT_EQ(S1(*m, 1)[1], 9) << "an empty text rewrites nothing";
}

TEST(Decoder, CountsFramesPastTheLastSlotWithoutStoringThem) {
    auto m = RecognisableModule();
    std::string text;
    for (int i = 0; i < 120; ++i)
        text += "S1 " + std::string(i < 100 ? "01" : "FF") + " 00 00 00\n";
    Decode(*m, text);
    EXPECT_EQ(m->Frames[FrameKind::S1].count, 120);
    EXPECT_EQ(S1(*m, 100)[1], 1);
    EXPECT_EQ(m->Frames[FrameKind::S1].Slot(101), nullptr);
}

}  // namespace
}  // namespace kestrin
