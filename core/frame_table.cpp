#include "core/frame_table.h"

#include "core/decoder.h"
#include "core/numbers.h"

namespace kestrin {
namespace {

constexpr std::string_view CsvLineEnd = "\r\n";

}  // namespace

FrameRow MakeFrameRow(std::size_t line, long long number, const FrameLine& frame,
                      const ConversionRows& table) {
    return FrameRow{line, frame.kind, number, ConvertFrame(table, frame)};
}

std::vector<std::string> FrameColumnTitles() {
    std::vector<std::string> titles = {"line", "kind", "frame"};
    for (const ChannelInfo& channel : ChannelTable) titles.push_back(ChannelTitle(channel));
    return titles;
}

void AppendCsvField(std::string& out, std::string_view field) {
    if (field.find_first_of(",\"\r\n") == std::string_view::npos) {
        out += field;
        return;
    }
    out += '"';
    for (const char c : field) {
        if (c == '"') out += '"';
        out += c;
    }
    out += '"';
}

std::string CsvHeaderLine() {
    std::string line;
    for (const std::string& title : FrameColumnTitles()) {
        if (!line.empty()) line += ',';
        AppendCsvField(line, title);
    }
    line += CsvLineEnd;
    return line;
}

// Numbers hold no character that needs quoting, so they are appended as they are.
void AppendCsvLine(std::string& out, const FrameRow& row) {
    out += std::to_string(row.line);
    out += ',';
    out += FrameTag(row.kind);
    out += ',';
    out += std::to_string(row.number);
    for (const ChannelInfo& channel : ChannelTable) {
        out += ',';
        if (channel.kind != row.kind) continue;
        const double value = row.values[static_cast<std::size_t>(channel.index)];
        out += channel.rule == ValueRule::Raw ? WholeNumberText(value) : GeneralNumberText(value);
    }
    out += CsvLineEnd;
}

std::string FramesCsv(const std::vector<FrameRow>& rows) {
    std::string csv = CsvHeaderLine();
    for (const FrameRow& row : rows) AppendCsvLine(csv, row);
    return csv;
}

}  // namespace kestrin
