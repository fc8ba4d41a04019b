// The quick reading of a pasted text against reading it one paragraph at a time: the same
// paragraphs, lines, classes, reasons and bytes, and the same totals.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/paragraph_readings.h"

using namespace kestrin;

namespace {

bool Same(const LineReading& a, const LineReading& b) {
    return a.cls == b.cls && a.frame.kind == b.frame.kind && a.frame.raw == b.frame.raw &&
           a.doubtful == b.doubtful && a.reason == b.reason && a.tagDigit == b.tagDigit &&
           a.allDigits == b.allDigits && a.count == b.count;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const ParagraphReadings::ReadText read = ParagraphReadings::ReadParagraphs(text);
    ReadingTotals totals;
    std::size_t start = 0;
    for (std::size_t p = 0;; ++p) {
        const std::size_t end = std::min(text.find(ParagraphSeparator, start), text.size());
        if (p >= read.paragraphs.size()) std::abort();
        const auto careful = ParagraphReadings::ReadParagraph(text.substr(start, end - start));
        const auto& quick = read.paragraphs[p];
        if (quick.LineCount() != careful.LineCount()) std::abort();
        for (std::size_t i = 0; i < careful.LineCount(); ++i) {
            if (!Same(quick.Line(i), careful.Line(i))) std::abort();
            totals.Count(careful.Line(i), +1);
        }
        if (end == text.size()) {
            if (p + 1 != read.paragraphs.size()) std::abort();
            break;
        }
        start = end + ParagraphSeparator.size();
    }
    if (totals.frames != read.totals.frames || totals.doubtful != read.totals.doubtful ||
        totals.nearMisses != read.totals.nearMisses)
        std::abort();
    return 0;
}
