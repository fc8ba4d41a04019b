// HexToLong against its definition: the lenient reading of "&H" and the digits.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/numbers.h"

using namespace kestrin;

// Checks HexToLong against a definition built on ReadNumber: a leading "0x" is replaced by "&H", a
// leading "&H" is kept, and any other text gets "&H" put before it. The reading's value, or 0 when
// the reading fails, must equal HexToLong's result.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::string upper2 = [&] {
        std::string head(text.substr(0, 2));
        // Only ASCII a to z are upper-cased, by subtracting 32, so "0x" and "&h" match.
        for (char& c : head) c = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
        return head;
    }();
    std::string defining;
    if (upper2 == "0X") {
        defining = "&H" + std::string(text.substr(2));
    } else if (upper2 == "&H") {
        defining = std::string(text);
    } else {
        defining = "&H" + std::string(text);
    }
    const NumberReading reading = ReadNumber(defining);
    const std::int32_t expected = reading.ok() ? static_cast<std::int32_t>(reading.value) : 0;
    const std::int32_t actual = HexToLong(text);
    if (actual != expected) std::abort();
    // Two bytes with no prefix must give 0 to 255; "FF", for example, gives 255.
    if (size == 2 && upper2 != "0X" && upper2 != "&H" && (actual < 0 || actual > 255)) std::abort();
    return 0;
}
