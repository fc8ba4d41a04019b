#pragma once
// What the audio decoder heard, as the lines the window appends to the copy: each frame on a
// line of its own, with its confidence and, when the audio's UTC time is known, the moment its
// last element ended (its received time, as for a frame that arrived from fldigi).

#include <QDateTime>
#include <QString>
#include <QVector>
#include <optional>
#include <vector>

#include "cwaudio/copy_lines.h"

namespace kestrin::audio {

struct HeardLine {
    QString text;  // a weak frame's with WeakFrameMark after it
    bool frame = false;
    bool sure = false;      // a frame at or above the confidence gate
    double confidence = 0;  // nats
    double endSeconds = 0;  // into the audio
    double toneHz = 0;      // the tone of the signal it was read from
    QDateTime received;     // UTC; invalid when the audio's time is unknown, and for plain text
};

// The copy's lines; `start`: the UTC moment of the audio's first sample, if known.
QVector<HeardLine> HeardLines(const std::vector<cwaudio::CopyLine>& lines,
                              const std::optional<QDateTime>& start);

}  // namespace kestrin::audio
