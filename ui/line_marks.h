#pragma once
// What the input box tells the operator about the lines it read: marks on the lines, the note
// on one line (tooltip and status line) and the summary of the whole text.

#include <QDateTime>
#include <QList>
#include <QString>
#include <QTextEdit>
#include <cstdint>
#include <vector>

#include "core/paragraph_readings.h"

class QTextBlock;

namespace kestrin::ui {

// The readings of the box's text, where its shown frames stand, and the line a receiver is
// still writing.
struct CopyReading {
    const ParagraphReadings& readings;
    const FramePlaces& places;
    LinePlace arriving;
};

// Adds the marks of one paragraph: doubtful characters and near-miss lines underlined, frames
// past the 100th of their kind greyed, the readout's two frames on a white band, the line still
// arriving in grey italics and nothing else, as it is not read until it is complete.
void AppendMarks(const QTextBlock& block, const CopyReading& copy,
                 QList<QTextEdit::ExtraSelection>& marks);

// What a paragraph's marks hold besides its text: for each of its frames, whether it is the
// readout's and whether it was kept, and whether a line of it is still arriving. Equal text and
// equal state give equal marks.
std::vector<std::uint8_t> MarkState(const QTextBlock& block, const CopyReading& copy);

// Which note a line gets: a frame the readout shows, and the line meant where a marked line has
// one, are worth a tooltip, but not worth taking the status line from the summary or the reason.
enum class NoteDetail { MarkedOnly, WithReadout };

// What the operator is told about one line of a paragraph; empty when there is nothing to tell.
// A frame's tooltip also tells when it was received, if it was.
QString LineNote(const QTextBlock& block, int lineInBlock, const CopyReading& copy,
                 NoteDetail detail, const QDateTime& received = {});

// A received time as the tooltips give it: "2024-03-14 19:41:07.123 UTC".
QString ReceivedShown(const QDateTime& received);

// "17 S1 · 20 S2 frames · 2 doubtful · 9 lines not read".
QString SummaryText(const ReadingTotals& totals);

// The line of a paragraph that holds a position within it.
int LineInBlock(const QTextBlock& block, int positionInBlock);

// A line of a paragraph, as the box shows it, and where it starts in the paragraph.
QString BlockLineText(const QTextBlock& block, int lineInBlock);
int BlockLineStart(const QTextBlock& block, int lineInBlock);

}  // namespace kestrin::ui
