#pragma once
// Every frame of a text as a row, and the rows as CSV: what the command-line decoder writes and
// what the window saves, byte for byte the same in the columns they share. Unlike the frame
// stores, there is no limit on the number of frames. Columns that only some writers have (the
// window's received_utc, a recording's start_s and confidence) follow the channels as extra
// fields, so that a script reading the shared columns reads every writer's file.

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "core/beacon_line.h"
#include "core/conversion_table.h"
#include "core/decoder.h"
#include "core/frame_store.h"

namespace kestrin {

struct FrameRow {
    std::size_t line = 0;  // 1-based line of the text
    FrameKind kind = FrameKind::S1;
    long long number = 0;       // among the frames of its kind, from 1
    FrameValues values{};       // the other kind's positions are 0 and are written as empty cells
    std::uint8_t doubtful = 0;  // as LineReading::doubtful
};

// The row of a frame line, its values converted through the table.
FrameRow MakeFrameRow(std::size_t line, long long number, const FrameLine& frame,
                      std::uint8_t doubtful, const ConversionRows& table);

// Calls visit(channel, raw, value) for every channel and every raw byte 0 to 255, with the value
// that byte converts to on that channel: for the cell texts of a table, written once.
template <typename Visit>
void ForEachChannelValue(const ConversionRows& table, Visit&& visit) {
    for (int raw = 0; raw < ConvRowCount; ++raw) {
        const auto byte = static_cast<std::uint8_t>(raw);
        for (const FrameKind kind : FrameKinds) {
            const FrameValues values =
                ConvertFrame(table, FrameLine{kind, {byte, byte, byte, byte}});
            for (const ChannelInfo& channel : ChannelTable) {
                if (channel.kind == kind)
                    visit(channel, byte, values[static_cast<std::size_t>(channel.index)]);
            }
        }
    }
}

// "line", "kind", "frame", the eight channel titles ("RSSI", "Batt Ch #1 [V]", ...) and
// "doubtful". A table with more columns (a recording's start_s, a time of receipt) appends them
// after these.
std::vector<std::string> FrameColumnTitles();

// The doubtful column's cell: the numbers of the doubtful bytes, "2" or "2 4"; nothing when
// none is.
void AppendDoubtfulBytes(std::string& out, std::uint8_t doubtful);

// --- CSV (RFC 4180) ----------------------------------------------------------------------------
// Fields separated by commas, lines ended by CR LF, a field quoted only when it holds a comma, a
// quote, a CR or an LF, with its quotes doubled. UTF-8, '.' as the decimal mark whatever the
// locale. RSSI is written as a whole number; the other channels with up to 15 significant
// digits, the precision of a double for any decimal number: a table value written with 15
// digits or fewer comes out as it was written (the solar current times 1000), not as the binary
// remainder of the conversion (1.005 A is 1005 mA, not 1004.9999999999999).

inline constexpr std::string_view CsvLineEnd = "\r\n";

void AppendCsvField(std::string& out, std::string_view field);

// The titles' line, CR LF included: FrameColumnTitles, then `extra` titles.
std::string CsvHeaderLine(std::initializer_list<std::string_view> extra = {});

// One frame's fields, without the line end: line number, "S1" or "S2", number, eight channels,
// doubtful bytes. A caller with more columns appends ',' and each of them, then CsvLineEnd.
void AppendCsvFields(std::string& out, const FrameRow& row);

// The same, CR LF included.
void AppendCsvLine(std::string& out, const FrameRow& row);

// The header line followed by one line per row.
std::string FramesCsv(const std::vector<FrameRow>& rows);

// The CSV lines of frames converted through one table, each channel's 256 possible cells
// written once beforehand: the same bytes as AppendCsvLine of the frame's row, several times
// faster, for texts of a million frames.
class FrameCsvWriter {
  public:
    explicit FrameCsvWriter(const ConversionRows& table);

    // As AppendCsvLine; `extra` fields follow the doubtful bytes, quoted where they need it.
    void AppendFrame(std::string& out, std::size_t line, long long number, const FrameLine& frame,
                     std::uint8_t doubtful,
                     std::initializer_list<std::string_view> extra = {}) const;

  private:
    // cells_[channel index - 1][raw byte]
    std::array<std::array<std::string, ConvRowCount>, ChannelCount> cells_;
};

}  // namespace kestrin
