// The quick reading of a pasted text against reading it one paragraph at a time, the paragraphs
// then linked as Replace links them (a split frame's rest with the line before): the same
// paragraphs, lines, classes, reasons and bytes, and the same totals. Every line marked is
// explained.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "core/paragraph_readings.h"

using namespace kestrin;

namespace {

bool Same(const LineReading& a, const LineReading& b) {
    return a.cls == b.cls && a.frame.kind == b.frame.kind && a.frame.raw == b.frame.raw &&
           a.doubtful == b.doubtful && a.reason == b.reason && a.tagDigit == b.tagDigit &&
           a.allDigits == b.allDigits && a.count == b.count && a.startsFrame == b.startsFrame &&
           a.bytesOnly == b.bytesOnly;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const ParagraphReadings::ReadText read = ParagraphReadings::ReadParagraphs(text);
    std::vector<ParagraphReadings::Paragraph> paragraphs;
    std::vector<std::string_view> lines;  // every line of the text, in order
    for (std::size_t start = 0;;) {
        const std::size_t end = std::min(text.find(ParagraphSeparator, start), text.size());
        const std::string_view paragraph = text.substr(start, end - start);
        paragraphs.push_back(ParagraphReadings::ReadParagraph(paragraph));
        for (std::size_t from = 0;;) {
            const std::size_t lineEnd = std::min(paragraph.find('\n', from), paragraph.size());
            lines.push_back(paragraph.substr(from, lineEnd - from));
            if (lineEnd == paragraph.size()) break;
            from = lineEnd + 1;
        }
        if (end == text.size()) break;
        start = end + ParagraphSeparator.size();
    }
    ParagraphReadings careful;
    if (!careful.Replace(0, 0, std::move(paragraphs))) std::abort();
    if (read.paragraphs.size() != careful.size()) std::abort();
    std::size_t line = 0;
    for (std::size_t p = 0; p < careful.size(); ++p) {
        const auto& quick = read.paragraphs[p];
        if (quick.LineCount() != careful[p].LineCount()) std::abort();
        for (std::size_t i = 0; i < quick.LineCount(); ++i, ++line) {
            const LineReading& reading = careful[p].Line(i);
            if (!Same(quick.Line(i), reading)) std::abort();
            const bool marked = reading.IsNearMiss() || reading.IsDoubtful();
            if (marked == Explain(reading, lines[line], line + 1).empty()) std::abort();
        }
    }
    const ReadingTotals& totals = careful.totals();
    if (totals.frames != read.totals.frames || totals.doubtful != read.totals.doubtful ||
        totals.nearMisses != read.totals.nearMisses)
        std::abort();
    return 0;
}
