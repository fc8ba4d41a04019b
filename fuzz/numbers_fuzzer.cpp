// Lenient reading and number text: where reading stops, and that written numbers read back.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/numbers.h"

using namespace kestrin;

// Reads arbitrary bytes with ReadNumber and checks that the reading ends inside the text, gives a
// finite value, and reads the same from the text cut at its end. It also checks that
// GeneralNumberText, FixedThreeText and WholeNumberText of that value read back within their
// bounds.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const NumberReading reading = ReadNumber(text);
    if (reading.end > text.size()) std::abort();
    if (reading.ok() && !std::isfinite(reading.value)) std::abort();

    // What follows the number never changes its reading.
    const NumberReading prefix = ReadNumber(text.substr(0, reading.end));
    if (prefix.error != reading.error || (reading.ok() && prefix.value != reading.value))
        std::abort();
    if (!reading.ok()) return 0;

    const double value = reading.value;
    const std::string general = GeneralNumberText(value);
    const NumberReading back = ReadNumber(general);
    if (!back.ok() || back.end != general.size()) std::abort();
    // The relative bound of 1e-14 allows general text to keep about 15 significant digits.
    if (std::fabs(back.value - value) > std::fabs(value) * 1e-14) std::abort();

    if (std::fabs(value) < 1e15) {
        const std::string fixed = FixedThreeText(value);
        const NumberReading fixedBack = ReadNumber(fixed);
        if (!fixedBack.ok() || fixedBack.end != fixed.size()) std::abort();
        // The bound is 0.0005, half of 0.001, plus a relative slack of 1e-15 for large magnitudes.
        if (std::fabs(fixedBack.value - value) > 0.0005 + std::fabs(value) * 1e-15) std::abort();
        const std::string whole = WholeNumberText(value);
        // Whole text may be off by up to 0.5: 2.5 reading back as 2 or as 3 both pass. Here the
        // reading's end is not checked.
        if (std::fabs(ReadNumber(whole).value - value) > 0.5 + std::fabs(value) * 1e-15)
            std::abort();
    }
    return 0;
}
