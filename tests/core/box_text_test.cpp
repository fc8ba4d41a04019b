#include "core/box_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/beacon_line.h"

namespace kestrin {
namespace {

const std::string R = "\xEF\xBF\xBD";  // the replacement character

struct BoxCase {
    std::string bytes;
    std::string text;  // as the box holds it
};

// Each byte that begins no valid sequence is one replacement character, as in Qt's reading.
TEST(BoxTextTest, ReadsBytesAsTheInputBoxHoldsThem) {
    const std::vector<BoxCase> cases = {
        {"S1 5A 8C 8B 8D", "S1 5A 8C 8B 8D"},
        {std::string("S1\0 5A", 6), std::string("S1\0 5A", 6)},  // NUL is a character
        {"\xC3\xA9", "\xC3\xA9"},
        {"\xE2\x82\xAC", "\xE2\x82\xAC"},
        {"\xF0\x9F\x93\xA1", "\xF0\x9F\x93\xA1"},
        {"8\xC2\xA0"
         "D",
         "8 D"},  // a no-break space is a blank
        {"\x80", R},
        {"D\x80\x80", "D" + R + R},
        {"\xFF", R},
        {"\xC0\xAF", R + R},                  // overlong '/'
        {"\xE0\x80\xAF", R + R + R},          // overlong '/'
        {"\xED\xA0\x80", R + R + R},          // a surrogate
        {"\xF4\x90\x80\x80", R + R + R + R},  // beyond U+10FFFF
        {"\xE2\x82", R + R},                  // cut short at the end
        {"\xE2\x82"
         "A",
         R + R + "A"},
        {"\xE2\xE2\x82\xAC", R + "\xE2\x82\xAC"},
        {"\xC3(", R + "("},
    };
    for (const BoxCase& c : cases) {
        std::string scratch;
        EXPECT_EQ(BoxLineText(c.bytes, scratch), c.text) << c.bytes;
    }
}

// A stray continuation byte read as it is joins the character before it and makes a frame
// of a line the box holds as nine characters; a no-break space the other way round.
TEST(BoxTextTest, FramesAreTheFramesOfTheBoxText) {
    std::string scratch;
    EXPECT_TRUE(ReadBeaconLine("S1 5A 8C 8B 8D\x80").IsFrame());
    EXPECT_FALSE(ReadBeaconLine(BoxLineText("S1 5A 8C 8B 8D\x80", scratch)).IsFrame());
    EXPECT_FALSE(ReadBeaconLine("S1 5A\xC2\xA0"
                                "8C 8B 8D")
                     .IsFrame());
    EXPECT_TRUE(ReadBeaconLine(BoxLineText("S1 5A\xC2\xA0"
                                           "8C 8B 8D",
                                           scratch))
                    .IsFrame());
}

}  // namespace
}  // namespace kestrin
