/*
 * Turns decoded frames into text for the clipboard. ChartValuesText pairs each value of the
 * charted series with the input line its frame came from. It writes each number through
 * LocalNumber, in the system's format.
 */
#include "ui/frames_out.h"

#include <QLocale>
#include <QStringList>
#include <algorithm>

namespace kestrin::ui {

// Gives the shortest digits that read back to the same double, with the locale's decimal mark; in
// a German locale 12.5 becomes "12,5".
QString LocalNumber(double value) {
    QLocale locale;
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    return locale.toString(value, 'g', QLocale::FloatingPointShortest);
}

QString ChartValuesText(const ParagraphReadings& readings, const FrameStores& frames,
                        const ChannelInfo& channel) {
    const std::vector<double> series = ChannelSeries(frames, channel.index);
    // The line of each charted frame, in frame order.
    std::vector<std::size_t> lines;
    // Frames come in text order. Only lines of the channel's kind are kept, and collection stops
    // at the series' length, so each kept line matches the value of the same index.
    readings.ForEachFrame([&](LinePlace, std::size_t lineNumber, const LineReading& reading) {
        if (reading.frame.kind == channel.kind && lines.size() < series.size())
            lines.push_back(lineNumber);
    });
    QStringList rows{QStringList{QObject::tr("line"), QObject::tr("frame"),
                                 QString::fromStdString(ChannelTitle(channel))}
                         .join(QLatin1Char('\t'))};
    // Rows stop at the shorter of the two lists. Frame numbers count from 1, while line numbers
    // are the ones ForEachFrame reports.
    for (std::size_t i = 0; i < std::min(series.size(), lines.size()); ++i) {
        rows << QStringList{QString::number(lines[i]), QString::number(i + 1),
                            LocalNumber(series[i])}
                    .join(QLatin1Char('\t'));
    }
    return rows.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

}  // namespace kestrin::ui
