/*
 * Turns the copy's frame readings into export text: one channel's chart table, a tab-separated
 * table of every frame with its converted channel values, and a CSV written by FrameCsvWriter and
 * saved whole through ReplaceFile. The all-frames table first renders each channel's text for
 * every raw byte once, then builds its rows as UTF-8 bytes, numbering frames separately for each
 * kind. Converted values are written in the system locale without group separators.
 */
#include "pass/frames_out.h"

#include <QLocale>
#include <QStringList>
#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <iterator>
#include <string>

#include "core/decoder.h"
#include "core/frame_table.h"
#include "core/replace_file.h"
#include "settings/settings.h"

namespace kestrin {
namespace {

// Each channel's value for each raw byte in the system's format, written once as UTF-8: a text
// may hold a million frames, and the rows are put together as bytes.
using CellTexts = std::array<std::array<std::string, ConvRowCount>, ChannelCount + 1>;

// The table is indexed first by channel index, then by raw byte, so each value is rendered once
// rather than once per frame.
CellTexts LocalCells(const ConversionRows& table) {
    CellTexts cells;
    ForEachChannelValue(
        table, [&cells](const ChannelInfo& channel, std::uint8_t raw, double value) {
            cells[static_cast<std::size_t>(channel.index)][raw] = LocalNumber(value).toStdString();
        });
    return cells;
}

void AppendNumber(std::string& out, unsigned long long value) {
    // 24 characters are enough for the 20 digits of the largest unsigned long long; to_chars
    // writes without any locale.
    char digits[24];
    const auto end = std::to_chars(std::begin(digits), std::end(digits), value).ptr;
    out.append(digits, end);
}

}  // namespace

QString LocalNumber(double value) {
    QLocale locale;
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    // The shortest text that reads back to the same double, in the locale's decimal mark, for
    // example "12345,5" in a comma locale.
    return locale.toString(value, 'g', QLocale::FloatingPointShortest);
}

QString ChartValuesText(const ParagraphReadings& readings, const FrameStores& frames,
                        const ChannelInfo& channel) {
    const std::vector<double> series = ChannelSeries(frames, channel.index);
    // The line of each charted frame, in frame order, and whether its value's byte is doubtful.
    std::vector<std::size_t> lines;
    std::vector<std::uint8_t> doubtful;
    // The doubtful mask has one bit per byte: byte 1 maps to 0x01 and byte 3 to 0x04.
    const auto bit = static_cast<std::uint8_t>(1U << (channel.byte - 1));
    readings.ForEachFrame([&](LinePlace, std::size_t lineNumber, const LineReading& reading) {
        // Lines are taken only up to the series length, so the two lists stay aligned frame by
        // frame.
        if (reading.frame.kind == channel.kind && lines.size() < series.size()) {
            lines.push_back(lineNumber);
            doubtful.push_back(reading.doubtful & bit);
        }
    });
    QStringList rows{QStringList{QObject::tr("line"), QObject::tr("frame"),
                                 QString::fromStdString(ChannelTitle(channel)),
                                 QObject::tr("doubtful")}
                         .join(QLatin1Char('\t'))};
    // Rows run to the shorter of the two lists, and frames are numbered from 1.
    for (std::size_t i = 0; i < std::min(series.size(), lines.size()); ++i) {
        // As in the frames' copies, the byte's number: the value's one byte, when doubtful.
        std::string bytes;
        AppendDoubtfulBytes(bytes, doubtful[i]);
        rows << QStringList{QString::number(lines[i]), QString::number(i + 1),
                            LocalNumber(series[i]), QString::fromStdString(bytes)}
                    .join(QLatin1Char('\t'));
    }
    return rows.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

QString AllFramesText(const ParagraphReadings& readings, const ConversionRows& table,
                      const ReceivedTimes& received) {
    std::string text;
    // The column titles are joined by tabs, with no tab before the first.
    for (const std::string& title : FrameColumnTitles()) text += (text.empty() ? "" : "\t") + title;
    text += '\t';
    text += ReceivedColumn;
    text += '\n';
    const CellTexts cells = LocalCells(table);
    const ReadingTotals& totals = readings.totals();
    // The reserve is only an estimate; the string grows past it when needed.
    constexpr std::size_t RowBytes = 64;  // a row of five-digit values; a guess to grow once
    text.reserve(RowBytes * static_cast<std::size_t>(totals.Frames(FrameKind::S1) +
                                                     totals.Frames(FrameKind::S2)));
    // Each kind is counted on its own: an S2 frame following three S1 frames is S2 number 1.
    std::array<unsigned long long, FrameKinds.size()> numbers{};
    readings.ForEachFrame([&](LinePlace place, std::size_t lineNumber, const LineReading& reading) {
        const FrameLine& frame = reading.frame;
        AppendNumber(text, lineNumber);
        text += '\t';
        text += FrameTag(frame.kind);
        text += '\t';
        AppendNumber(text, ++numbers[static_cast<std::size_t>(frame.kind)]);
        for (const ChannelInfo& channel : ChannelTable) {
            text += '\t';
            // A channel of the other kind leaves an empty cell, but its tab keeps the columns
            // aligned.
            if (channel.kind != frame.kind) continue;
            const std::uint8_t raw = frame.raw[static_cast<std::size_t>(channel.byte - 1)];
            text += cells[static_cast<std::size_t>(channel.index)][raw];
        }
        text += '\t';
        AppendDoubtfulBytes(text, reading.doubtful);
        text += '	';
        // Without a ReceivedTimes function the time column stays empty.
        if (received) text += received(place).toStdString();
        text += '\n';
    });
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

std::string AllFramesCsv(const ParagraphReadings& readings, const ConversionRows& table,
                         const ReceivedTimes& received, const LineTones& tones) {
    std::string csv =
        tones ? CsvHeaderLine({ReceivedColumn, ToneColumn}) : CsvHeaderLine({ReceivedColumn});
    const FrameCsvWriter writer(table);
    std::array<long long, FrameKinds.size()> numbers{};
    readings.ForEachFrame([&](LinePlace place, std::size_t lineNumber, const LineReading& reading) {
        const auto kind = static_cast<std::size_t>(reading.frame.kind);
        // The received time is empty when no function is given.
        const std::string time = received ? received(place).toStdString() : std::string();
        if (!tones) {
            writer.AppendFrame(csv, lineNumber, ++numbers[kind], reading.frame, reading.doubtful,
                               {time});
            return;
        }
        const double hz = tones(place);
        // The tone is rounded to whole hertz, for example 1499.6 to "1500"; zero or below leaves
        // the cell empty.
        const std::string tone = hz > 0 ? std::to_string(std::lround(hz)) : std::string();
        writer.AppendFrame(csv, lineNumber, ++numbers[kind], reading.frame, reading.doubtful,
                           {time, tone});
    });
    return csv;
}

std::optional<QString> SaveAllFramesCsv(const QString& path, const ParagraphReadings& readings,
                                        const ConversionRows& table, const ReceivedTimes& received,
                                        const LineTones& tones) {
    const std::string csv = AllFramesCsv(readings, table, received, tones);
    // fromRawData does not copy; csv outlives the call, so the bytes stay valid while they are
    // written.
    return SaveWhole(path, QByteArray::fromRawData(csv.data(), static_cast<qsizetype>(csv.size())));
}

// Returns the error text from ReplaceFile, or nullopt on success.
std::optional<QString> SaveWhole(const QString& path, const QByteArray& bytes) {
    // Not QSaveFile: it writes through a symlink planted under the name.
    if (const std::optional<std::string> error = ReplaceFile(
            LocalPath(path),
            std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size()))))
        return QString::fromStdString(*error);
    return std::nullopt;
}

}  // namespace kestrin
