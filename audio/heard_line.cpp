/*
 * Turns the decoder's copy lines into HeardLines one for one and in order, appending the weak mark
 * to doubtful frames and stamping each frame with a received time counted from the audio's start.
 */
#include "audio/heard_line.h"

#include <cmath>

#include "core/beacon_line.h"

namespace kestrin::audio {

QVector<HeardLine> HeardLines(const std::vector<cwaudio::CopyLine>& lines,
                              const std::optional<QDateTime>& start) {
    QVector<HeardLine> heard;
    heard.reserve(static_cast<qsizetype>(lines.size()));
    for (const cwaudio::CopyLine& line : lines) {
        HeardLine out;
        out.text = QString::fromStdString(line.text);
        // Read back as a doubtful frame ("weak signal") wherever the copy goes.
        if (line.frame && !line.sure)
            out.text +=
                QLatin1String(WeakFrameMark.data(), static_cast<qsizetype>(WeakFrameMark.size()));
        out.frame = line.frame;
        out.sure = line.sure;
        out.confidence = line.confidence;
        out.endSeconds = line.endSeconds;
        out.toneHz = line.toneHz;
        // Plain text, and any line when the start is unknown, keep an invalid time; for example, a
        // start of 19:41:07 and an endSeconds of 2.4996 round to 2500 ms, giving 19:41:09.500.
        if (start && line.frame)
            out.received = start->addMSecs(std::llround(line.endSeconds * 1000));
        heard.append(out);
    }
    return heard;
}

}  // namespace kestrin::audio
