// The calibration file parser: any bytes give a table or a reason, and every listing line
// reads back as the row it lists.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string_view>
#include <vector>

#include "core/conversion_table.h"
#include "core/numbers.h"

using namespace kestrin;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const ConvLoadResult result = ParseConversionText(text, "kestrin_conv.csv");
    if (!result.ok()) {
        if (result.error->reason.empty() || !result.listing.empty()) std::abort();
        return 0;
    }
    // The last listing line of each row names what the row holds: a later line for the same raw
    // value overrides an earlier one.
    std::map<int, std::vector<std::string_view>> lastListed;
    for (const std::string& line : result.listing) {
        std::vector<std::string_view> parts;
        std::string_view rest(line);
        for (std::size_t bar = rest.find(" | "); bar != std::string_view::npos;
             bar = rest.find(" | ")) {
            parts.push_back(rest.substr(0, bar));
            rest.remove_prefix(bar + 3);
        }
        parts.push_back(rest);
        if (parts.size() != 5) std::abort();
        const double index = ReadNumber(parts[0]).value;
        if (index < 0 || index > 255) std::abort();
        lastListed[static_cast<int>(index)] = parts;
    }
    for (const auto& [index, parts] : lastListed) {
        const ConvRow& row = result.table[static_cast<std::size_t>(index)];
        const double values[] = {row.ColA, row.ColB, row.ColC, row.ColD};
        for (std::size_t column = 0; column < 4; ++column) {
            if (!std::isfinite(values[column])) std::abort();
            const double listed = ReadNumber(parts[column + 1]).value;
            if (std::fabs(listed - values[column]) > std::fabs(values[column]) * 1e-14)
                std::abort();
        }
    }
    return 0;
}
