/*
 * Tests the number helpers. ReadNumber reads decimals, E or D exponents and &H or &O prefixed
 * forms, skipping blanks, tabs and line feeds, and reports the value, where it stopped, and a
 * TooLarge error. ReadHexDigits and HexToLong read hexadecimal text. RoundHalfEven rounds halves
 * to the even neighbour. GeneralNumberText, FixedThreeText and WholeNumberText write values as
 * text, and the first two take an optional decimal mark.
 */
#include "core/numbers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace kestrin {
namespace {

struct ReadCase {
    std::string text;
    double value;
    // This is the offset just past the last character consumed; it is 0 when no number was found.
    std::size_t end;  // where reading stopped
};

void PrintTo(const ReadCase& c, std::ostream* os) {
    *os << "'" << c.text << "'";
}

class ReadNumberTest : public ::testing::TestWithParam<ReadCase> {};

TEST_P(ReadNumberTest, ReadsValueAndStopsWhereTheNumberEnds) {
    const ReadCase& c = GetParam();
    const NumberReading reading = ReadNumber(c.text);
    // Every case, including those with no number at all, must read as ok(), so finding no number
    // gives value 0 and end 0, not an error.
    EXPECT_TRUE(reading.ok());
    EXPECT_DOUBLE_EQ(reading.value, c.value) << "text '" << c.text << "'";
    EXPECT_EQ(reading.end, c.end) << "text '" << c.text << "'";
}

// The cases show where reading stops. A comma or a second point stops it: "3,25" reads as 3 with
// end 1. Trailing blanks are not consumed: "12  x" ends at 2. An exponent letter with no digits
// after it is left unread. Underflow gives 0 rather than an error. Hex and octal with up to four
// hex digits are read as signed 16-bit, so "&HFFFF" is -1, while "&H0FFFF" has five digits and is
// read as signed 32-bit, giving 65535.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReadNumberTest,
    ::testing::Values(
        // plain decimals, signs, the mark and what stops the reading
        ReadCase{"42", 42, 2}, ReadCase{"-4.5", -4.5, 4}, ReadCase{"+3.25", 3.25, 5},
        ReadCase{".5", 0.5, 2}, ReadCase{"-.5", -0.5, 3}, ReadCase{"7.", 7, 2},
        ReadCase{"2.5V", 2.5, 3}, ReadCase{"3,25", 3, 1}, ReadCase{"1.2.3", 1.2, 3},
        // blanks, tabs and line feeds count nowhere
        ReadCase{"1 000", 1000, 5}, ReadCase{" \t\n12", 12, 5}, ReadCase{"- 1 2 . 5", -12.5, 9},
        ReadCase{"12  x", 12, 2},
        // exponents with E or D; a letter without digits is not part of the number
        ReadCase{"1E3", 1000, 3}, ReadCase{"2.5e-2", 0.025, 6}, ReadCase{"1D2", 100, 3},
        ReadCase{"1E", 1, 1}, ReadCase{"1E+", 1, 1}, ReadCase{"1 e 2", 100, 5},
        ReadCase{"1e-400", 0, 6},
        // no number at all
        ReadCase{"", 0, 0}, ReadCase{"abc", 0, 0}, ReadCase{"-", 0, 0}, ReadCase{"E5", 0, 0},
        ReadCase{"&12", 0, 0},
        // hexadecimal and octal: short readings are signed 16-bit, longer ones signed 32-bit
        ReadCase{"&HFF", 255, 4}, ReadCase{"&hff", 255, 4}, ReadCase{"&HFFFF", -1, 6},
        ReadCase{"&H8000", -32768, 6}, ReadCase{"&H0FFFF", 65535, 7},
        ReadCase{"&HFFFFFFFF", -1, 10}, ReadCase{"&H7FFFFFFF", 2147483647, 10},
        ReadCase{"&H1G", 1, 3}, ReadCase{"&H", 0, 0}, ReadCase{"& H 1 F", 31, 7},
        ReadCase{"&O17", 15, 4}, ReadCase{"&O177777", -1, 8}, ReadCase{"&O8", 0, 0}));

TEST(ReadNumber, ReportsReadingsThatCannotBeRepresented) {
    for (const char* text : {"&H123456789", "&O77777777777", "1e400", "-1E999", "1e99999999999"}) {
        const NumberReading reading = ReadNumber(text);
        // Even a value too large to hold reports that it consumed text.
        EXPECT_EQ(reading.error, NumberError::TooLarge) << text;
        EXPECT_GT(reading.end, 0u) << text;
    }
}

TEST(ReadHexDigits, ReadsAsIfPrefixed) {
    // Bare digits are read as if preceded by &H, and reading stops at the first character that is
    // not a hex digit.
    EXPECT_EQ(ReadHexDigits("5a").value, 90);
    EXPECT_EQ(ReadHexDigits("G5").value, 0);
    EXPECT_EQ(ReadHexDigits("5G").value, 5);
    EXPECT_EQ(ReadHexDigits("5G").end, 1u);
}

TEST(RoundHalfEven, HalvesGoToTheEvenNeighbour) {
    EXPECT_EQ(RoundHalfEven(16.5), 16);
    EXPECT_EQ(RoundHalfEven(17.5), 18);
    EXPECT_EQ(RoundHalfEven(-0.5), 0);
    EXPECT_EQ(RoundHalfEven(-1.5), -2);
    EXPECT_EQ(RoundHalfEven(2.4999), 2);
    EXPECT_EQ(RoundHalfEven(2.5001), 3);
}

TEST(GeneralNumberText, WritesTheShortestFormWithFifteenDigitsAtMost) {
    // The shortest text with at most 15 significant digits is used, switching to E notation with a
    // signed two-digit exponent at 1E+15 and at 1E-05. Negative zero is written as "0".
    const std::pair<double, const char*> cases[] = {{0, "0"},
                                                    {-0.0, "0"},
                                                    {3.3, "3.3"},
                                                    {0.25, "0.25"},
                                                    {-4.5, "-4.5"},
                                                    {125, "125"},
                                                    {0.1 + 0.2, "0.3"},
                                                    {1.0 / 3, "0.333333333333333"},
                                                    {123456789012345, "123456789012345"},
                                                    {1e15, "1E+15"},
                                                    {0.0001, "0.0001"},
                                                    {0.00001, "1E-05"},
                                                    {-2.5e-7, "-2.5E-07"}};
    for (const auto& [value, text] : cases) EXPECT_EQ(GeneralNumberText(value), text);
    EXPECT_EQ(GeneralNumberText(-4.5, ","), "-4,5");
}

TEST(FixedThreeText, RoundsTheValueAsWrittenHalfAwayFromZero) {
    // Rounding works on the decimal form of the value, half away from zero. So 3.3005, which is
    // just below that in binary, still gives "3.301", and -0.0001 gives "0.000" with no sign.
    const std::pair<double, const char*> cases[] = {
        {3.3, "3.300"},     {0.25, "0.250"},    {-4.5, "-4.500"},
        {0, "0.000"},       {3.3005, "3.301"},  {-3.3005, "-3.301"},
        {2.0004, "2.000"},  {9.9995, "10.000"}, {999.9996, "1000.000"},
        {-0.0001, "0.000"}, {125, "125.000"},   {1e20, "100000000000000000000.000"}};
    for (const auto& [value, text] : cases) EXPECT_EQ(FixedThreeText(value), text) << value;
    EXPECT_EQ(FixedThreeText(3.3, ","), "3,300");
    const std::string huge = FixedThreeText(1.7e308);
    EXPECT_EQ(huge.substr(0, 3), "170") << "the digits written, not those of the nearest double";
    // The 309 integer digits of 1.7e308 are followed by ".000".
    EXPECT_EQ(huge.size(), 309u + 4u);
    EXPECT_EQ(FixedThreeText(4.9e-324), "0.000");
}

TEST(WholeNumberText, NeverShowsDecimals) {
    // Halves go to the even neighbour: 90.5 gives 90 and 91.5 gives 92.
    EXPECT_EQ(WholeNumberText(90), "90");
    EXPECT_EQ(WholeNumberText(90.5), "90");
    EXPECT_EQ(WholeNumberText(91.5), "92");
    EXPECT_EQ(WholeNumberText(-3), "-3");
}

TEST(HexToLong, ReadsEveryPrefixForm) {
    // The text may be bare, or prefixed with 0x or &H in either case, and tabs around the digits
    // are ignored. Eight digits wrap to signed 32-bit, so FFFFFFFF is -1; nine digits give 0.
    const std::pair<const char*, std::int32_t> cases[] = {
        {"5A", 90},
        {"5a", 90},
        {"0x5A", 90},
        {"0X5a", 90},
        {"&H5A", 90},
        {"&h5a", 90},
        {"FF", 255},
        {"G5", 0},
        {"5G", 5},
        {"", 0},
        {"FFFF", -1},
        {"FFFFFFFF", -1},
        {"123456789", 0} /* too large: no silent wrong number */,
        {"\t5", 5},
        {"5\t", 5}};
    for (const auto& [text, value] : cases) EXPECT_EQ(HexToLong(text), value) << text;
}

}  // namespace
}  // namespace kestrin
