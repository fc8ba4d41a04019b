// The command-line decoder's reading: text fed in pieces must give the lines ForEachLine cuts
// from the whole text, over chunkings and line limits the input itself chooses; the box text of
// a line reads the same once more; and each frame's CSV line is the row's line, with twelve
// fields whose numbers read back as the values to 15 significant digits and whose last names the
// doubtful bytes.
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "core/box_text.h"
#include "core/frame_table.h"
#include "core/line_stream.h"
#include "core/text_lines.h"

using namespace kestrin;

namespace {

struct Line {
    std::size_t number;
    std::string text;
    std::size_t length;

    bool operator==(const Line&) const = default;
};

const ConversionRows& Table() {
    static const ConversionRows table = [] {
        ConversionRows rows{};
        for (int raw = 0; raw < ConvRowCount; ++raw) {
            rows[static_cast<std::size_t>(raw)] =
                ConvRow{raw / 7.0, 0, raw * -1.005, raw % 3 == 0 ? 1.7e300 * raw : raw * 1e-7};
        }
        return rows;
    }();
    return table;
}

void CheckCsvLine(const FrameRow& row, const std::string& line) {
    if (line.size() < 2 || line.substr(line.size() - 2) != "\r\n") std::abort();
    std::vector<std::string_view> fields;
    std::string_view rest(line.data(), line.size() - 2);
    for (std::size_t comma = rest.find(','); comma != std::string_view::npos;
         comma = rest.find(',')) {
        fields.push_back(rest.substr(0, comma));
        rest.remove_prefix(comma + 1);
    }
    fields.push_back(rest);
    if (fields.size() != 4 + ChannelCount) std::abort();
    std::string doubtful;
    AppendDoubtfulBytes(doubtful, row.doubtful);
    if (fields.back() != doubtful) std::abort();
    if (fields[0] != std::to_string(row.line) || fields[1] != FrameTag(row.kind) ||
        fields[2] != std::to_string(row.number))
        std::abort();
    for (const ChannelInfo& channel : ChannelTable) {
        const std::string_view cell = fields[2 + static_cast<std::size_t>(channel.index)];
        if (channel.kind != row.kind) {
            if (!cell.empty()) std::abort();
            continue;
        }
        double read = 0;
        const auto result = std::from_chars(cell.data(), cell.data() + cell.size(), read);
        if (result.ec != std::errc() || result.ptr != cell.data() + cell.size()) std::abort();
        const double value = row.values[static_cast<std::size_t>(channel.index)];
        if (std::fabs(read - value) > 1e-14 * std::fabs(value)) std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    // The first byte chooses the line limit, the second seeds the piece sizes.
    const std::size_t keep = 1 + data[0] % 64;
    std::uint32_t state = data[1] * 2654435761U + 1;
    const std::string_view text(reinterpret_cast<const char*>(data + 2), size - 2);

    std::vector<Line> whole;
    ForEachLine(text, [&](std::string_view line) {
        whole.push_back({whole.size() + 1, std::string(line.substr(0, keep)), line.size()});
    });
    std::vector<Line> streamed;
    auto collect = [&](const StreamLine& line) {
        if (line.Cut() != (line.length > keep) || line.text.size() > keep) std::abort();
        streamed.push_back({line.number, std::string(line.text), line.length});
    };
    LineStream stream(keep);
    for (std::size_t start = 0; start < text.size();) {
        state = state * 1103515245U + 12345U;
        const std::size_t piece = std::min<std::size_t>((state >> 16) % 9, text.size() - start);
        stream.Feed(text.substr(start, piece), collect);
        start += piece;
    }
    stream.Finish(collect);
    if (streamed != whole) std::abort();

    static const FrameCsvWriter writer(Table());
    long long numbers[2] = {0, 0};
    std::string scratch;
    std::string again;
    ForEachLine(text, [&](std::string_view line) {
        const std::string_view box = BoxLineText(line, scratch);
        // Read once more it stays as it is: no broken sequence and no no-break space is left.
        if (BoxLineText(box, again) != box) std::abort();
        const LineReading reading = ReadBeaconLine(box);
        if (!reading.IsFrame()) return;
        const long long number = ++numbers[static_cast<std::size_t>(reading.frame.kind)];
        const FrameRow row = MakeFrameRow(7, number, reading.frame, reading.doubtful, Table());
        std::string fromRow;
        AppendCsvLine(fromRow, row);
        std::string fromWriter;
        writer.AppendFrame(fromWriter, 7, number, reading.frame, reading.doubtful);
        if (fromRow != fromWriter) std::abort();
        CheckCsvLine(row, fromRow);
    });
    return 0;
}
