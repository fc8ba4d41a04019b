#pragma once
// Number reading and writing shared by the conversion table, the decoder and the readout.
// Everything here is locale-free: the decimal mark of the output is always a parameter.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kestrin {

enum class NumberError {
    None,
    TooLarge,  // more hexadecimal/octal digits than 32 bits hold, or beyond the double range
};

// What a lenient reading found: the value, and the offset in the text just past the last
// character that belongs to the number (0 when the text holds no number).
struct NumberReading {
    double value = 0.0;
    std::size_t end = 0;
    NumberError error = NumberError::None;

    bool ok() const { return error == NumberError::None; }
};

// Lenient reading: blanks, tabs and line feeds are ignored anywhere; an optional sign, digits,
// a '.' decimal mark and digits, an optional exponent (E or D); or '&H' hexadecimal / '&O' octal,
// taken as a signed 16-bit number when short enough and as a signed 32-bit number otherwise.
// Reading stops at the first character that cannot continue the number; no number reads as 0.
NumberReading ReadNumber(std::string_view text);

// Reads text as the digits that would follow an '&H' prefix.
NumberReading ReadHexDigits(std::string_view text);

// Hexadecimal text ("0X1F", "&H1F" or "1F", any case) as a signed 32-bit integer; 0 when it
// holds no number or one that does not fit.
std::int32_t HexToLong(std::string_view text);

// Nearest whole number, halves to the even neighbour.
double RoundHalfEven(double value);

// Shortest text with at most 15 significant digits, exponent form for very large and very
// small magnitudes ("1E+15", "1E-05").
std::string GeneralNumberText(double value, std::string_view decimalMark = ".");

// At least one digit before the mark and exactly three after it. Rounds the shortest decimal
// form of the value half away from zero, so a table value 3.3005 shows as it was written: 3.301.
std::string FixedThreeText(double value, std::string_view decimalMark = ".");

// The value rounded half to even, as decimal digits.
std::string WholeNumberText(double value);

}  // namespace kestrin
