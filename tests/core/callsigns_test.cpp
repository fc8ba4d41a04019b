#include "core/callsigns.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kestrin {
namespace {

using Names = std::vector<std::string>;

// Receiving-station file names: the observation's number, dates and times, the format and the
// network's name are no callsigns; a station's callsign is, in any letter case.
TEST(Callsigns, FoundInFileNames) {
    const struct {
        std::string name;
        Names callsigns;
    } cases[] = {
        {"satnogs_9384310_2024-03-14T19-41-05.ogg", {}},
        {"20240314T194105.flac", {}},
        {"2024-03-14T19:41:05Z.wav", {}},
        {"kestrin2_pass_qx1abc_2024-03-14.wav", {"QX1ABC"}},
        {"DL1ABC-W1AW 2E0XYZ 9A1AA.ogg", {"DL1ABC", "W1AW", "2E0XYZ", "9A1AA"}},
        {"QX0QX_QX0QX.wav", {"QX0QX"}},
        {"S1 5A 8C T19 14T19 A12345.wav", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(CallsignsIn(c.name), c.callsigns) << c.name;
}

TEST(Callsigns, OwnCallsignIsNoOther) {
    EXPECT_EQ(OtherCallsignsIn("qx0qx_2024-03-14.wav", "QX0QX/P"), Names{});
    EXPECT_EQ(OtherCallsignsIn("QX0QX_QX1ABC.wav", "QX0QX"), Names{"QX1ABC"});
}

}  // namespace
}  // namespace kestrin
