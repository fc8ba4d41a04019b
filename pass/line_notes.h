#pragma once
// What the operator is told about the lines of the copy: the note on one line (tooltip and
// status line) and the summary of the whole text, and how a paragraph's lines are read.

#include <QDateTime>
#include <QList>
#include <QString>
#include <cstdint>
#include <functional>
#include <vector>

#include "core/paragraph_readings.h"

class QTextBlock;

namespace kestrin {

// The readings of the box's text, where its shown frames stand, and the line a receiver is
// still writing.
struct CopyReading {
    const ParagraphReadings& readings;
    const FramePlaces& places;
    LinePlace arriving;
    // Whether a line holds another signal's frame than the beacon's: kept and shown, never sent.
    std::function<bool(LinePlace place)> otherSignal = {};
};

// Which note a line gets: a frame the readout shows, and the line meant where a marked line has
// one, are worth a tooltip, but not worth taking the status line from the summary or the reason.
enum class NoteDetail { MarkedOnly, WithReadout };

// What the operator is told about one line of a paragraph; empty when there is nothing to tell.
// A frame's tooltip also tells when it was received, if it was, and the tone it was heard at.
QString LineNote(const QTextBlock& block, int lineInBlock, const CopyReading& copy,
                 NoteDetail detail, const QDateTime& received = {}, double toneHz = 0);

// A received time as the tooltips give it: "2024-03-14 19:41:07.123 UTC".
QString ReceivedShown(const QDateTime& received);

// "17 S1 · 20 S2 frames · 2 doubtful · 9 lines not read".
QString SummaryText(const ReadingTotals& totals);

// The line of a paragraph that holds a position within it.
int LineInBlock(const QTextBlock& block, int positionInBlock);

// Whether a frame line is among the kept ones of its kind, and whether the readout shows it.
bool IsKeptFrame(const CopyReading& copy, LinePlace place, FrameKind kind);
bool IsReadoutFrame(const CopyReading& copy, LinePlace place, FrameKind kind);

// One line of a paragraph as the core reads it: a line separator ends it, a no-break space is a
// blank. `start` is where it begins in the paragraph.
struct BlockLine {
    QString text;
    int start = 0;
};
BlockLine ReadBlockLine(const QTextBlock& block, int lineInBlock);

// A line of a paragraph, as the box shows it, and where it starts in the paragraph.
QString BlockLineText(const QTextBlock& block, int lineInBlock);
int BlockLineStart(const QTextBlock& block, int lineInBlock);

}  // namespace kestrin
