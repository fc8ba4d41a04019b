/*
 * Reads numbers leniently from text and writes them back as text, without using the C locale.
 * ReadNumber sends the digits after an '&H' or '&O' prefix to ReadRadixDigits, and everything else
 * to ReadDecimal, which gathers the significant characters into a compact string for
 * std::from_chars. HexToLong routes its three spellings into the same radix reader. On the writing
 * side, GeneralNumberText and FixedThreeText are built on std::to_chars, and WholeNumberText
 * rounds with RoundHalfEven before printing. No state is kept between calls.
 */
#include "core/numbers.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <system_error>

namespace kestrin {
namespace {

// Line feeds count as blanks too, so a number broken across lines still reads as one number.
bool IsIgnored(char c) {
    return c == ' ' || c == '\t' || c == '\n';
}

// Returns the first position at or after pos that is not ignored, or text.size() when only ignored
// characters remain.
std::size_t SkipIgnored(std::string_view text, std::size_t pos) {
    while (pos < text.size() && IsIgnored(text[pos])) ++pos;
    return pos;
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// Returns -1 both for a character that is no digit and for a digit beyond the radix, so '8' ends
// an octal number and 'G' ends a hexadecimal one.
int DigitValue(char c, int radix) {
    int value = -1;
    if (IsDigit(c)) {
        value = c - '0';
    } else if (c >= 'a' && c <= 'f') {
        value = c - 'a' + 10;
    } else if (c >= 'A' && c <= 'F') {
        value = c - 'A' + 10;
    }
    return value < radix ? value : -1;
}

// Digits in radix 16 or 8 from pos on. Short readings are 16-bit, longer ones 32-bit, both
// signed, so '&HFFFF' is -1 while '&H0000FFFF' is 65535.
NumberReading ReadRadixDigits(std::string_view text, std::size_t pos, int radix) {
    std::uint64_t value = 0;
    int digits = 0;
    std::size_t end = 0;
    bool overflow = false;
    // Blanks between digits are passed over, so "&H 1 F" reads as 31. The end stays just past the
    // last digit and does not include trailing blanks.
    for (pos = SkipIgnored(text, pos); pos < text.size(); pos = SkipIgnored(text, pos)) {
        const int digit = DigitValue(text[pos], radix);
        if (digit < 0) break;
        // Once the value passes 2^40 it stops growing and only the digit count rises, so the
        // uint64 never wraps. Any value that large is already too large for 32 bits.
        if (value > (std::uint64_t{1} << 40)) {
            overflow = true;
        } else {
            value = value * static_cast<unsigned>(radix) + static_cast<unsigned>(digit);
        }
        ++digits;
        end = ++pos;
    }
    if (digits == 0) return {};
    // Hexadecimal width follows the digit count, leading zeros included, while octal width follows
    // the value: '&O177777' is 65535, which fits 16 bits and so reads as -1.
    const bool fits16 = radix == 16 ? digits <= 4 : value <= 0xFFFF;
    const bool fits32 = radix == 16 ? digits <= 8 : value <= 0xFFFFFFFF;
    if (overflow || !fits32) return {0.0, end, NumberError::TooLarge};
    // The casts wrap modulo 2^16 or 2^32, so '&H8000' gives -32768 and '&HFFFFFFFF' gives -1.
    const double result =
        fits16 ? static_cast<std::int16_t>(value) : static_cast<std::int32_t>(value);
    return {result, end, NumberError::None};
}

bool StartsWithPrefix(std::string_view text, std::size_t pos, char letter) {
    if (pos >= text.size() || text[pos] != '&') return false;
    const std::size_t next = SkipIgnored(text, pos + 1);
    // letter + ('a' - 'A') is the lower-case form, so '&h' and '&o' are accepted as well. Blanks
    // may stand between the '&' and the letter.
    return next < text.size() && (text[next] == letter || text[next] == letter + ('a' - 'A'));
}

// Decimal reading. The significant characters are gathered into a compact form for
// from_chars, which is exact and does not depend on the C locale.
NumberReading ReadDecimal(std::string_view text, std::size_t pos) {
    std::string compact;
    std::size_t end = 0;
    pos = SkipIgnored(text, pos);
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
        if (text[pos] == '-') compact += '-';
        pos = SkipIgnored(text, pos + 1);
    }
    int mantissaDigits = 0;
    int magnitude = 0;  // decimal exponent of the leading significant digit, before the exponent
    bool seenSignificant = false;
    bool seenMark = false;
    int fractionZeros = 0;
    // Only the first '.' joins the number, and a second one ends it. Each digit and the mark are
    // copied into compact without the blanks between them.
    for (; pos < text.size(); pos = SkipIgnored(text, pos + 1)) {
        const char c = text[pos];
        if (IsDigit(c)) {
            ++mantissaDigits;
            // magnitude counts the whole-part digits from the first non-zero one, and
            // fractionZeros counts the zeros between the mark and the first non-zero digit. For
            // example, "120.5" gives magnitude 3 and "0.004" gives fractionZeros 2.
            if (!seenMark && (seenSignificant || c != '0')) ++magnitude;
            if (seenMark && !seenSignificant && c == '0') ++fractionZeros;
            if (c != '0') seenSignificant = true;
        } else if (c == '.' && !seenMark) {
            seenMark = true;
        } else {
            break;
        }
        compact += c;
        end = pos + 1;
    }
    // A sign with no digits after it yields no number with end 0, and so does a lone '.'.
    if (mantissaDigits == 0) return {};

    long exponent = 0;
    // An exponent letter without digits is left out of the number, so in "5E" the number ends
    // after the 5.
    std::size_t expPos = SkipIgnored(text, pos);
    if (expPos < text.size() && (text[expPos] == 'E' || text[expPos] == 'e' ||
                                 text[expPos] == 'D' || text[expPos] == 'd')) {
        expPos = SkipIgnored(text, expPos + 1);
        bool negative = false;
        if (expPos < text.size() && (text[expPos] == '+' || text[expPos] == '-')) {
            negative = text[expPos] == '-';
            expPos = SkipIgnored(text, expPos + 1);
        }
        bool any = false;
        for (; expPos < text.size() && IsDigit(text[expPos]);
             expPos = SkipIgnored(text, expPos + 1)) {
            // Digits are still consumed after the exponent reaches 100000 but no longer grow it,
            // so a very long exponent cannot overflow long and still reads as out of range.
            if (exponent < 100000) exponent = exponent * 10 + (text[expPos] - '0');
            any = true;
            end = expPos + 1;
        }
        if (any) {
            if (negative) exponent = -exponent;
            compact += 'e';
            compact += std::to_string(exponent);
        }
    }

    double value = 0.0;
    const auto [ptr, ec] = std::from_chars(compact.data(), compact.data() + compact.size(), value);
    // from_chars reports both overflow and underflow as result_out_of_range, and the decimal
    // exponent of the leading digit tells them apart. "0.005e400" has a leading exponent of -3 and
    // sums to 397, which is too large. "123e-400" has a leading exponent of 2 and sums to -398, so
    // it becomes zero with its sign kept.
    if (ec == std::errc::result_out_of_range) {
        const long leading =
            seenSignificant ? (magnitude > 0 ? magnitude - 1 : -(fractionZeros + 1)) : 0;
        if (leading + exponent > 0) return {0.0, end, NumberError::TooLarge};
        value = compact.front() == '-' ? -0.0 : 0.0;  // underflow: the nearest value is zero
    } else if (ec != std::errc{}) {
        value = 0.0;
    }
    return {value, end, NumberError::None};
}

}  // namespace

NumberReading ReadNumber(std::string_view text) {
    const std::size_t pos = SkipIgnored(text, 0);
    if (StartsWithPrefix(text, pos, 'H'))
        return ReadRadixDigits(text, SkipIgnored(text, pos + 1) + 1, 16);
    if (StartsWithPrefix(text, pos, 'O'))
        return ReadRadixDigits(text, SkipIgnored(text, pos + 1) + 1, 8);
    return ReadDecimal(text, pos);
}

NumberReading ReadHexDigits(std::string_view text) {
    return ReadRadixDigits(text, 0, 16);
}

std::int32_t HexToLong(std::string_view text) {
    NumberReading reading;
    // All three spellings end in the same radix reader with the 16/32-bit rule: "FFFF", "0xFFFF"
    // and "&HFFFF" each give -1, while "0000FFFF" gives 65535.
    const bool hexPrefix = text.size() >= 2 && text[0] == '&' && (text[1] == 'H' || text[1] == 'h');
    if (hexPrefix) {
        reading = ReadNumber(text);
    } else if (text.size() >= 2 && text[0] == '0' && (text[1] == 'X' || text[1] == 'x')) {
        reading = ReadHexDigits(text.substr(2));
    } else {
        reading = ReadHexDigits(text);
    }
    // A TooLarge reading gives 0, and so does text with no digits.
    if (!reading.ok() || !std::isfinite(reading.value)) return 0;
    return static_cast<std::int32_t>(reading.value);
}

// For example, 2.5 gives 2 and 3.5 gives 4. For -2.5, floor gives -3 with a fraction of 0.5, and
// since -3 is odd the result is -2.
double RoundHalfEven(double value) {
    if (!std::isfinite(value)) return value;
    double whole = std::floor(value);
    const double fraction = value - whole;
    if (fraction > 0.5 || (fraction == 0.5 && std::fmod(whole, 2.0) != 0.0)) whole += 1.0;
    return whole;
}

std::string GeneralNumberText(double value, std::string_view decimalMark) {
    // The comparison is also true for -0.0.
    if (value == 0.0) return "0";  // no "-0"
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value > 0 ? "Infinity" : "-Infinity";
    std::array<char, 64> buffer{};
    // General format with 15 significant digits drops trailing zeros: 0.1 + 0.2 shows as "0.3",
    // and 1e15 comes out as "1e+15", which the loop turns into "1E+15".
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                      std::chars_format::general, 15);
    std::string text;
    for (const char* p = buffer.data(); p != result.ptr; ++p) {
        if (*p == '.') {
            text += decimalMark;
        } else {
            text += *p == 'e' ? 'E' : *p;
        }
    }
    return text;
}

std::string FixedThreeText(double value, std::string_view decimalMark) {
    if (!std::isfinite(value)) return GeneralNumberText(value, decimalMark);
    // The shortest decimal form that reads back as the value, "d.ddde+XX", laid out as whole and
    // fraction digits: 1.7e308 shows as 17 followed by zeros, as the table had it.
    std::array<char, 64> buffer{};
    // Without a precision, scientific to_chars gives the shortest digits that read back as the
    // value, so 3.3005 becomes "3.3005e+00".
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(),
                                      std::fabs(value), std::chars_format::scientific);
    const std::string_view shortest(buffer.data(),
                                    static_cast<std::size_t>(result.ptr - buffer.data()));
    const std::size_t e = shortest.find('e');
    std::string significant;
    for (const char c : shortest.substr(0, e)) {
        if (c != '.') significant += c;
    }
    int exponent = 0;
    // from_chars for an int does not accept a leading '+', which is why it is skipped here; a '-'
    // is kept.
    std::from_chars(shortest.data() + e + (shortest[e + 1] == '+' ? 2 : 1),
                    shortest.data() + shortest.size(), exponent);
    const long pointAt = static_cast<long>(exponent) + 1;  // digits before the decimal mark
    std::string whole;
    std::string fraction;
    // A magnitude below 1 gets zeros before its digits: 0.0004 is "4e-04", pointAt is -3, and the
    // fraction becomes "0004".
    if (pointAt <= 0) {
        whole = "0";
        fraction = std::string(static_cast<std::size_t>(-pointAt), '0') + significant;
    } else if (static_cast<std::size_t>(pointAt) >= significant.size()) {
        whole =
            significant + std::string(static_cast<std::size_t>(pointAt) - significant.size(), '0');
    } else {
        whole = significant.substr(0, static_cast<std::size_t>(pointAt));
        fraction = significant.substr(static_cast<std::size_t>(pointAt));
    }
    // Only the fourth fraction digit decides, since the digits are the exact decimal form of the
    // shortest reading: "3005" rounds to 301. A carry through nines can lengthen the whole part,
    // so 9.9996 becomes "10.000".
    const bool roundUp = fraction.size() > 3 && fraction[3] >= '5';
    fraction.resize(3, '0');

    std::string digits = whole + fraction;
    if (roundUp) {
        std::size_t i = digits.size();
        while (i > 0 && digits[i - 1] == '9') digits[--i] = '0';
        if (i == 0) {
            digits.insert(digits.begin(), '1');
        } else {
            ++digits[i - 1];
        }
    }
    // A value that rounds to zero loses its sign, so -0.0004 shows as "0.000".
    const bool isZero = digits.find_first_not_of('0') == std::string::npos;
    std::string text = (value < 0 && !isZero) ? "-" : "";
    // digits always holds at least one whole digit and exactly three fraction digits, so this
    // split always leaves three digits after the mark.
    text += std::string_view(digits).substr(0, digits.size() - 3);
    text += decimalMark;
    text += std::string_view(digits).substr(digits.size() - 3);
    return text;
}

std::string WholeNumberText(double value) {
    const double rounded = RoundHalfEven(value);
    // Below 9e15 the rounded value fits a long long exactly. Larger magnitudes, NaN and infinities
    // go to GeneralNumberText, so 1e16 shows as "1E+16".
    if (std::fabs(rounded) < 9.0e15) return std::to_string(static_cast<long long>(rounded));
    return GeneralNumberText(rounded);
}

}  // namespace kestrin
