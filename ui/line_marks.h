#pragma once
// The marks the input box draws on the lines it read: doubtful characters, near misses, frames
// not kept, the readout's frames and the line still arriving.

#include <QList>
#include <QTextEdit>
#include <cstdint>
#include <vector>

#include "pass/line_notes.h"

class QTextBlock;

namespace kestrin::ui {

// Adds the marks of one paragraph: doubtful characters and near-miss lines underlined, frames
// past the 100th of their kind and another signal's frames greyed, the readout's two frames on a
// white band, the line still arriving in grey italics and nothing else, as it is not read until it
// is complete.
void AppendMarks(const QTextBlock& block, const CopyReading& copy,
                 QList<QTextEdit::ExtraSelection>& marks);

// What a paragraph's marks hold besides its text: for each of its frames, whether it is the
// readout's and whether it was kept, and whether a line of it is still arriving. Equal text and
// equal state give equal marks.
std::vector<std::uint8_t> MarkState(const QTextBlock& block, const CopyReading& copy);

}  // namespace kestrin::ui
