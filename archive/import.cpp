/*
 * Imports two kinds of file into the archive as passes of Source::Import. A kept pass folder pairs
 * frames.csv rows with frames read again from copy.txt by line number, taking the bytes and
 * doubtful bits from the copy and the times from the CSV. An audio CSV has only channel values, so
 * CellBytes writes every byte through the calibration table and maps each cell back to the byte
 * that gives it. Unusable rows are counted and described in ImportCounts rather than stopping the
 * import. The accepted frames go through AddPass, which finds or makes the pass and adds them in
 * one transaction.
 */
#include "archive/import.h"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <iterator>
#include <string_view>
#include <system_error>
#include <unordered_map>

#include "core/frame_table.h"
#include "core/paragraph_readings.h"
#include "core/sids.h"

namespace kestrin::archive {
namespace {

constexpr std::string_view CopyFile = "copy.txt";
constexpr std::string_view FramesFile = "frames.csv";
constexpr std::string_view ReceivedColumn = "received_utc";

// The whole file; on failure, why.
std::optional<std::string> ReadWhole(const std::filesystem::path& file, std::string& text) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec))
        return ec ? ec.message() : std::string("not a regular file");
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::string("cannot be opened");
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (in.bad()) return std::string("cannot be read");
    return std::nullopt;
}

// The lines of a text, each without its CR LF, LF or CR.
std::vector<std::string_view> Lines(std::string_view text) {
    // An empty line in the middle stays as an empty entry, so index r is file line r + 1, while a
    // text ending in a line break gets no empty last line. "\r\n" counts as one break and a lone
    // '\r' or '\n' as one each: "a\r\n\nb" gives "a", "", "b".
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find_first_of("\r\n", start);
        if (end == std::string_view::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + (text.compare(end, 2, "\r\n") == 0 ? 2 : 1);
    }
    return lines;
}

// The fields of a CSV line as the program writes them: numbers, tags and times, none of which
// is ever quoted.
std::vector<std::string_view> Fields(std::string_view line) {
    // There is always at least one field: an empty line gives one empty field, and "a,,b" gives
    // three. When no comma is left, comma − start is huge and substr takes the rest of the line.
    std::vector<std::string_view> fields;
    for (std::size_t start = 0;;) {
        const std::size_t comma = line.find(',', start);
        fields.push_back(line.substr(start, comma - start));
        if (comma == std::string_view::npos) return fields;
        start = comma + 1;
    }
}

// The column of the title; npos when there is none.
std::size_t Column(const std::vector<std::string_view>& titles, std::string_view title) {
    const auto found = std::find(titles.begin(), titles.end(), title);
    return found == titles.end() ? std::string_view::npos
                                 : static_cast<std::size_t>(found - titles.begin());
}

template <typename Number>
std::optional<Number> ReadNumber(std::string_view text) {
    Number value{};
    // The whole text must be the number: "12x" and "" are refused, as is a value out of Number's
    // range.
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// "2 4": the numbers of the doubtful bytes, as bits.
std::optional<std::uint8_t> DoubtfulBits(std::string_view cell) {
    // Spaces are skipped, and any other character outside '1' to '4' refuses the cell. "2 4" sets
    // bits 1 and 3, giving 10, and an empty cell gives 0.
    std::uint8_t bits = 0;
    for (const char c : cell) {
        if (c == ' ') continue;
        if (c < '1' || c > '4') return std::nullopt;
        bits = static_cast<std::uint8_t>(bits | (1U << (c - '1')));
    }
    return bits;
}

// A kept pass folder is named by its UTC start, "2024-03-14T19-41-07Z", with "-2" after it when
// a run that started in the same second had the name.
std::optional<UtcTime> FolderStart(const std::string& name) {
    // Checks only the length and the characters at 13, 16 and 19, leaving the rest to ParseUtc.
    // The first 20 characters, with the dashes at 13 and 16 made colons, give
    // "2024-03-14T19:41:07Z", and a "-2" after them is ignored.
    if (name.size() < 20 || name[19] != 'Z' || name[13] != '-' || name[16] != '-')
        return std::nullopt;
    std::string time = name.substr(0, 20);
    time[13] = ':';
    time[16] = ':';
    return ParseUtc(time);
}

void Refuse(ImportCounts& counts, std::string_view file, std::size_t line, std::string_view why) {
    ++counts.refused;
    counts.refusals.push_back(std::string(file) + ", line " + std::to_string(line) + ": " +
                              std::string(why));
}

ArchiveError InputError(const std::filesystem::path& file, std::string_view why) {
    return {ArchiveFault::BadInput, file.string() + ": " + std::string(why)};
}

// Adds the frames as one pass starting at `start`, or at the first frame when not given.
std::optional<ImportCounts> AddPass(Archive& archive, ImportCounts counts,
                                    const std::vector<NewFrame>& frames,
                                    std::optional<UtcTime> start, const std::string& folder,
                                    ArchiveError& error) {
    // No frames makes no pass: the counts, refusals included, come back with nothing added.
    if (frames.empty()) return counts;
    // Without a given start, the earliest received time becomes the pass's start, whatever the
    // order of the rows.
    if (!start) {
        start = std::min_element(frames.begin(), frames.end(), [](const auto& a, const auto& b) {
                    return a.received < b.received;
                })->received;
    }
    // BeginPass finds a pass stored before with the same start and folder, so importing the same
    // file again reuses its pass and AddAll reports its frames as already there.
    const std::optional<PassId> pass = archive.BeginPass({*start, Source::Import, folder}, error);
    if (!pass) return std::nullopt;
    const std::optional<AddCounts> added = archive.AddAll(*pass, Source::Import, frames, error);
    if (!added) return std::nullopt;
    counts.added = added->added;
    counts.alreadyThere = added->alreadyThere;
    return counts;
}

// The byte a channel's cell was written from, through one table: each channel's 256 cells as
// FrameCsvWriter writes them, read back.
class CellBytes {
  public:
    // None means no byte writes this text. Several means two or more bytes write the same text, so
    // the byte cannot be told.
    static constexpr int None = -1;
    static constexpr int Several = -2;

    // Each byte is written as a frame with all four bytes equal, so every channel of that kind
    // shows its cell for that byte, whichever byte it reads. The first byte to write a text is
    // kept; a different byte writing the same text later marks it Several.
    explicit CellBytes(const ConversionRows& table) {
        const FrameCsvWriter writer(table);
        for (int raw = 0; raw < ConvRowCount; ++raw) {
            const auto byte = static_cast<std::uint8_t>(raw);
            for (const FrameKind kind : FrameKinds) {
                std::string line;
                writer.AppendFrame(line, 1, 1, FrameLine{kind, {byte, byte, byte, byte}}, 0);
                const std::vector<std::string_view> fields = Fields(line);
                for (const ChannelInfo& channel : ChannelTable) {
                    if (channel.kind != kind) continue;
                    // line, kind, frame, then the channels in order
                    const std::string cell(fields[2 + static_cast<std::size_t>(channel.index)]);
                    auto [place, added] = cells_[Index(channel)].emplace(cell, raw);
                    if (!added && place->second != raw) place->second = Several;
                }
            }
        }
    }

    // Looks the cell up among that channel's texts and gives the raw byte, or None, or Several.
    int Byte(const ChannelInfo& channel, std::string_view cell) const {
        const auto& cells = cells_[Index(channel)];
        const auto found = cells.find(std::string(cell));
        return found == cells.end() ? None : found->second;
    }

  private:
    // Channel indices start at 1 and the array at 0.
    static std::size_t Index(const ChannelInfo& channel) {
        return static_cast<std::size_t>(channel.index - 1);
    }

    std::array<std::unordered_map<std::string, int>, ChannelCount> cells_;
};

}  // namespace

std::optional<ImportCounts> ImportKeptPass(Archive& archive, const std::filesystem::path& folder,
                                           ArchiveError& error) {
    std::string copy, csv;
    // Both files must be read in full before anything is done. The first that fails is named in
    // the error, and nothing is added.
    for (const auto& [name, text] :
         {std::pair<std::string_view, std::string*>{CopyFile, &copy}, {FramesFile, &csv}}) {
        if (const std::optional<std::string> failure = ReadWhole(folder / name, *text)) {
            error = InputError(folder / name, *failure);
            return std::nullopt;
        }
    }
    // As the window reads a kept copy back: CR LF and CR end lines too.
    std::string text;
    text.reserve(copy.size());
    for (const std::string_view line : Lines(copy)) text.append(line).push_back('\n');

    // The frames of the copy by line number, as the window numbered them when it kept the pass.
    std::unordered_map<std::size_t, LineReading> frameLines;
    const ParagraphReadings::ReadText read = ParagraphReadings::ReadParagraphs(text);
    // Lines are counted from 1 across the paragraphs in their order, and only frame lines enter
    // the map, so a line number that is not a frame is absent from it.
    std::size_t lineNumber = 0;
    for (const ParagraphReadings::Paragraph& paragraph : read.paragraphs) {
        for (std::size_t i = 0; i < paragraph.LineCount(); ++i) {
            ++lineNumber;
            if (paragraph.Line(i).IsFrame()) frameLines.emplace(lineNumber, paragraph.Line(i));
        }
    }

    const std::vector<std::string_view> rows = Lines(csv);
    const std::vector<std::string_view> titles =
        rows.empty() ? std::vector<std::string_view>{} : Fields(rows.front());
    const std::size_t lineColumn = Column(titles, "line");
    const std::size_t kindColumn = Column(titles, "kind");
    const std::size_t timeColumn = Column(titles, ReceivedColumn);
    // line must be the first column, and kind and received_utc must be present somewhere; other
    // columns are allowed.
    if (lineColumn != 0 || kindColumn == std::string_view::npos ||
        timeColumn == std::string_view::npos) {
        error =
            InputError(folder / FramesFile, "not the frames of a kept pass (no line, kind and " +
                                                std::string(ReceivedColumn) + " columns)");
        return std::nullopt;
    }

    ImportCounts counts;
    std::vector<NewFrame> frames;
    // Row 0 holds the titles. Row r is file line r + 1 because Lines keeps blank lines in place,
    // and a blank row is skipped without a refusal.
    for (std::size_t r = 1; r < rows.size(); ++r) {
        if (rows[r].empty()) continue;
        const std::vector<std::string_view> fields = Fields(rows[r]);
        const std::size_t fileLine = r + 1;
        if (fields.size() != titles.size()) {
            Refuse(counts, FramesFile, fileLine, "not a row of this table");
            continue;
        }
        if (fields[timeColumn].empty()) {
            Refuse(counts, FramesFile, fileLine, "no received time (a typed line)");
            continue;
        }
        const std::optional<UtcTime> received = ParseUtc(fields[timeColumn]);
        const std::optional<std::size_t> line = ReadNumber<std::size_t>(fields[lineColumn]);
        if (!received || !line) {
            Refuse(counts, FramesFile, fileLine, "its line number or received time is unreadable");
            continue;
        }
        const auto found = frameLines.find(*line);
        // The row's line must be a frame of copy.txt of the kind the row names, so a CSV and a
        // copy from different passes do not pair up.
        if (found == frameLines.end() || FrameTag(found->second.frame.kind) != fields[kindColumn]) {
            Refuse(counts, FramesFile, fileLine,
                   "line " + std::to_string(*line) + " of copy.txt is not that frame");
            continue;
        }
        // The bytes and doubtful bits come from the copy; the CSV gives only the time. These files
        // tell neither the satellite nor the tone.
        frames.push_back({*received, found->second.frame, found->second.doubtful,
                          Satellite::Unknown, std::nullopt});
    }
    std::error_code ec;
    // The folder path is made absolute and normal so that the same folder named as "kept/" or
    // "./kept" is stored as one string and BeginPass finds the same pass.
    std::filesystem::path kept = std::filesystem::absolute(folder, ec);
    if (ec) kept = folder;
    kept = kept.lexically_normal();
    if (!kept.has_filename()) kept = kept.parent_path();  // named with a '/' at its end
    // When the folder's name is not a start time, FolderStart gives nothing and AddPass uses the
    // earliest frame.
    return AddPass(archive, std::move(counts), frames, FolderStart(kept.filename().string()),
                   kept.string(), error);
}

std::optional<ImportCounts> ImportAudioCsv(Archive& archive, const std::filesystem::path& csv,
                                           const ConversionRows& table, ArchiveError& error) {
    std::string text;
    if (const std::optional<std::string> failure = ReadWhole(csv, text)) {
        error = InputError(csv, *failure);
        return std::nullopt;
    }
    const std::vector<std::string_view> rows = Lines(text);
    const std::vector<std::string_view> titles =
        rows.empty() ? std::vector<std::string_view>{} : Fields(rows.front());
    const std::size_t kindColumn = Column(titles, "kind");
    const std::size_t doubtfulColumn = Column(titles, "doubtful");
    const std::size_t timeColumn = Column(titles, ReceivedColumn);
    const std::size_t toneColumn = Column(titles, "tone_hz");
    std::array<std::size_t, ChannelCount> channelColumns{};
    // Every column is required except tone_hz: kind, doubtful, received_utc, and one for each
    // channel.
    bool complete = kindColumn != std::string_view::npos &&
                    doubtfulColumn != std::string_view::npos &&
                    timeColumn != std::string_view::npos;
    for (const ChannelInfo& channel : ChannelTable) {
        const std::size_t column = Column(titles, ChannelTitle(channel));
        channelColumns[static_cast<std::size_t>(channel.index - 1)] = column;
        complete = complete && column != std::string_view::npos;
    }
    if (!complete) {
        error = InputError(csv,
                           "not the CSV of kestrin-decode --audio (no kind, channel, doubtful "
                           "and received_utc columns)");
        return std::nullopt;
    }

    const std::string name = csv.filename().string();
    // Built once per import and used for every row.
    const CellBytes cellBytes(table);
    ImportCounts counts;
    std::vector<NewFrame> frames;
    for (std::size_t r = 1; r < rows.size(); ++r) {
        if (rows[r].empty()) continue;
        const std::vector<std::string_view> fields = Fields(rows[r]);
        const std::size_t fileLine = r + 1;
        if (fields.size() != titles.size()) {
            Refuse(counts, name, fileLine, "not a row of this table");
            continue;
        }
        if (fields[timeColumn].empty()) {
            Refuse(counts, name, fileLine,
                   "no received time (the recording's start was not known)");
            continue;
        }
        const std::optional<UtcTime> received = ParseUtc(fields[timeColumn]);
        const std::optional<std::uint8_t> doubtful = DoubtfulBits(fields[doubtfulColumn]);
        const std::string_view tag = fields[kindColumn];
        // The kind must be exactly "S1" or "S2"; any other tag refuses the row.
        if (!received || !doubtful || (tag != "S1" && tag != "S2")) {
            Refuse(counts, name, fileLine,
                   "its kind, doubtful bytes or received time is unreadable");
            continue;
        }
        NewFrame frame{*received,
                       {tag == "S1" ? FrameKind::S1 : FrameKind::S2, {}},
                       *doubtful,
                       Satellite::Unknown,
                       std::nullopt};
        std::string problem;
        for (const ChannelInfo& channel : ChannelTable) {
            // Only the channels of the frame's kind fill its bytes, and a byte that no such
            // channel reads stays 0. After the first cell that gives no single byte, the remaining
            // channels are passed over and that cell's problem refuses the row.
            if (channel.kind != frame.frame.kind || !problem.empty()) continue;
            const std::string_view cell =
                fields[channelColumns[static_cast<std::size_t>(channel.index - 1)]];
            const int byte = cellBytes.Byte(channel, cell);
            if (byte >= 0) {
                frame.frame.raw[static_cast<std::size_t>(channel.byte - 1)] =
                    static_cast<std::uint8_t>(byte);
            } else {
                problem = ChannelTitle(channel) + " " + std::string(cell) +
                          (byte == CellBytes::None ? " is no value of the calibration table"
                                                   : " is the value of several bytes of the "
                                                     "calibration table");
            }
        }
        if (!problem.empty()) {
            Refuse(counts, name, fileLine, problem);
            continue;
        }
        // An unreadable tone leaves toneHz empty rather than refusing the row.
        if (toneColumn != std::string_view::npos)
            frame.toneHz = ReadNumber<double>(fields[toneColumn]);
        frames.push_back(frame);
    }
    // With no folder, the pass is found again by its earliest frame's time alone, so importing the
    // same CSV again reuses it.
    return AddPass(archive, std::move(counts), frames, std::nullopt, std::string(), error);
}

}  // namespace kestrin::archive
