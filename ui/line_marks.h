#pragma once
// What the input box tells the operator about the lines it read: marks on the lines, the note
// on one line (tooltip and status line) and the summary of the whole text.

#include <QList>
#include <QString>
#include <QTextEdit>
#include <cstdint>
#include <vector>

#include "core/paragraph_readings.h"

class QTextBlock;

namespace kestrin::ui {

// The readings of the box's text and where its shown frames stand.
struct CopyReading {
    const ParagraphReadings& readings;
    const FramePlaces& places;
};

// Adds the marks of one paragraph: doubtful characters and near-miss lines underlined, frames
// past the 100th of their kind greyed, the readout's two frames on a white band.
void AppendMarks(const QTextBlock& block, const CopyReading& copy,
                 QList<QTextEdit::ExtraSelection>& marks);

// What a paragraph's marks hold besides its text: for each of its frames, whether it is the
// readout's and whether it was kept. Equal text and equal state give equal marks.
std::vector<std::uint8_t> MarkState(const QTextBlock& block, const CopyReading& copy);

// Which note a line gets: a frame the readout shows is worth a tooltip, but not worth taking the
// status line from the summary.
enum class NoteDetail { MarkedOnly, WithReadout };

// What the operator is told about one line of a paragraph; empty when there is nothing to tell.
QString LineNote(const QTextBlock& block, int lineInBlock, const CopyReading& copy,
                 NoteDetail detail);

// "17 S1 · 20 S2 frames · 2 doubtful · 9 lines not read".
QString SummaryText(const ReadingTotals& totals);

// The line of a paragraph that holds a position within it.
int LineInBlock(const QTextBlock& block, int positionInBlock);

// A line of a paragraph, as the box shows it, and where it starts in the paragraph.
QString BlockLineText(const QTextBlock& block, int lineInBlock);
int BlockLineStart(const QTextBlock& block, int lineInBlock);

}  // namespace kestrin::ui
