/*
 * Writes frames as CSV lines. AppendFieldsOf fixes the shared column order, and the two paths
 * differ only in how a channel's cell is made: AppendCsvFields formats a FrameRow's converted
 * value each time, while FrameCsvWriter looks up text its constructor wrote once for every channel
 * and raw byte. Both go through AppendValue, so their bytes match.
 */
#include "core/frame_table.h"

#include <array>
#include <charconv>
#include <cmath>

#include "core/decoder.h"
#include "core/numbers.h"

namespace kestrin {
namespace {

// 24 characters hold any long long in decimal with its sign, so to_chars cannot run out of room.
void AppendWhole(std::string& out, long long value) {
    std::array<char, 24> digits{};
    const auto end = std::to_chars(digits.data(), digits.data() + digits.size(), value).ptr;
    out.append(digits.data(), end);
}

// As GeneralNumberText and WholeNumberText write them, without a string of their own: a
// million frames are four million values.
void AppendValue(std::string& out, double value, ValueRule rule) {
    if (rule == ValueRule::Raw) {
        // A whole value below 9e15 fits a long long exactly and is written by to_chars; fractions,
        // NaN, infinities and larger magnitudes go to WholeNumberText.
        if (value == std::trunc(value) && std::fabs(value) < 9.0e15) {
            AppendWhole(out, static_cast<long long>(value));
        } else {
            out += WholeNumberText(value);
        }
        return;
    }
    if (value == 0.0 || !std::isfinite(value)) {
        out += GeneralNumberText(value);
        return;
    }
    // Fifteen significant digits with sign, point and exponent stay well under 32 characters;
    // to_chars writes 1e-7 as "1e-07".
    std::array<char, 32> text{};
    const auto end =
        std::to_chars(text.data(), text.data() + text.size(), value, std::chars_format::general, 15)
            .ptr;
    // The exponent mark is upper-cased, so "1e-07" becomes "1E-07".
    for (char* c = text.data(); c != end; ++c) {
        if (*c == 'e') *c = 'E';
    }
    out.append(text.data(), end);
}

// Numbers and the doubtful bytes hold no character that needs quoting, so they are appended as
// they are. `cell` appends the text of one channel of the row's kind.
template <typename CellWriter>
void AppendFieldsOf(std::string& out, std::size_t line, FrameKind kind, long long number,
                    std::uint8_t doubtful, CellWriter&& cell,
                    std::initializer_list<std::string_view> extra) {
    AppendWhole(out, static_cast<long long>(line));
    out += ',';
    out += FrameTag(kind);
    out += ',';
    AppendWhole(out, number);
    for (const ChannelInfo& channel : ChannelTable) {
        out += ',';
        // A channel of the other kind leaves an empty cell, so an S1 row has empty S2 columns.
        if (channel.kind == kind) cell(channel);
    }
    out += ',';
    AppendDoubtfulBytes(out, doubtful);
    for (const std::string_view field : extra) {
        out += ',';
        AppendCsvField(out, field);
    }
}

}  // namespace

FrameRow MakeFrameRow(std::size_t line, long long number, const FrameLine& frame,
                      std::uint8_t doubtful, const ConversionRows& table) {
    return FrameRow{line, frame.kind, number, ConvertFrame(table, frame), doubtful};
}

std::vector<std::string> FrameColumnTitles() {
    std::vector<std::string> titles = {"line", "kind", "frame"};
    for (const ChannelInfo& channel : ChannelTable) titles.push_back(ChannelTitle(channel));
    titles.emplace_back("doubtful");
    return titles;
}

void AppendDoubtfulBytes(std::string& out, std::uint8_t doubtful) {
    bool first = true;
    // Bits 0 to 3 stand for bytes 1 to 4: doubtful 0b1010 gives "2 4".
    for (unsigned byte = 0; byte < 4; ++byte) {
        if ((doubtful & (1U << byte)) == 0) continue;
        if (!first) out += ' ';
        out += static_cast<char>('1' + byte);
        first = false;
    }
}

void AppendCsvField(std::string& out, std::string_view field) {
    // A field with a comma, quote, CR or LF is quoted with its quotes doubled: a"b becomes "a""b".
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

std::string CsvHeaderLine(std::initializer_list<std::string_view> extra) {
    std::string line;
    for (const std::string& title : FrameColumnTitles()) {
        if (!line.empty()) line += ',';
        AppendCsvField(line, title);
    }
    for (const std::string_view title : extra) {
        line += ',';
        AppendCsvField(line, title);
    }
    line += CsvLineEnd;
    return line;
}

void AppendCsvFields(std::string& out, const FrameRow& row) {
    AppendFieldsOf(out, row.line, row.kind, row.number, row.doubtful,
                   [&out, &row](const ChannelInfo& channel) {
                       AppendValue(out, row.values[static_cast<std::size_t>(channel.index)],
                                   channel.rule);
                   },
                   {});
}

void AppendCsvLine(std::string& out, const FrameRow& row) {
    AppendCsvFields(out, row);
    out += CsvLineEnd;
}

FrameCsvWriter::FrameCsvWriter(const ConversionRows& table) {
    // ForEachChannelValue visits every raw byte 0 to 255 for each channel, so every cell is
    // filled; channel indexes start at 1, hence index - 1.
    ForEachChannelValue(table, [this](const ChannelInfo& channel, std::uint8_t raw, double value) {
        AppendValue(cells_[static_cast<std::size_t>(channel.index - 1)][raw], value, channel.rule);
    });
}

void FrameCsvWriter::AppendFrame(std::string& out, std::size_t line, long long number,
                                 const FrameLine& frame, std::uint8_t doubtful,
                                 std::initializer_list<std::string_view> extra) const {
    AppendFieldsOf(
        out, line, frame.kind, number, doubtful,
        [&](const ChannelInfo& channel) {
            // channel.byte is the 1-based place of the channel's raw byte in the frame.
            const std::uint8_t raw = frame.raw[static_cast<std::size_t>(channel.byte - 1)];
            out += cells_[static_cast<std::size_t>(channel.index - 1)][raw];
        },
        extra);
    out += CsvLineEnd;
}

std::string FramesCsv(const std::vector<FrameRow>& rows) {
    std::string csv = CsvHeaderLine();
    // Rows go out in the order given; their line and number fields are written as stored.
    for (const FrameRow& row : rows) AppendCsvLine(csv, row);
    return csv;
}

}  // namespace kestrin
