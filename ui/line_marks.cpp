/*
 * Turns the readings of one paragraph of a CopyReading into the extra selections the input box
 * draws over its text, and sums up the same facts as a byte vector. Each text block is matched to
 * the paragraph whose index equals its block number. AppendMarks walks that paragraph line by line
 * and gives each line the marks its reading calls for, from the line still arriving to doubtful
 * frames. MarkState keeps only the frame flags and the arriving line, so a caller can compare it
 * between redraws.
 */
#include "ui/line_marks.h"

#include <QTextBlock>
#include <QTextCursor>

namespace kestrin::ui {
namespace {

// The input box keeps its fixed light background in every theme, so these read in all of them.
const QColor UnderlineRed(0xC0, 0x00, 0x00);
const QColor NotKeptGrey(0x66, 0x66, 0x66);  // also the line still arriving, in italics
const QColor ReadoutBand(0xFF, 0xFF, 0xFF);  // white, like the readout boxes

// from and to are offsets inside the block, so the block's own position is added to each; the
// anchor is set first, which makes the selection run from from to to.
QTextEdit::ExtraSelection Mark(const QTextBlock& block, int from, int to,
                               const QTextCharFormat& format) {
    QTextCursor cursor(block);
    cursor.setPosition(block.position() + from);
    cursor.setPosition(block.position() + to, QTextCursor::KeepAnchor);
    return {cursor, format};
}

QTextCharFormat WavyUnderline() {
    QTextCharFormat format;
    format.setUnderlineStyle(QTextCharFormat::WaveUnderline);
    format.setUnderlineColor(UnderlineRed);
    return format;
}

// Underlines the characters of a doubtful frame that are not hexadecimal digits.
void AppendDoubtfulCharacters(const QTextBlock& block, const BlockLine& line,
                              QList<QTextEdit::ExtraSelection>& marks) {
    const QByteArray utf8 = line.text.toUtf8();
    const std::string_view view(utf8.constData(), static_cast<std::size_t>(utf8.size()));
    // UTF-8 bytes equal UTF-16 units only when every character is ASCII, and then byte offsets are
    // used as they are. Otherwise the prefix is decoded again: in "é1", byte offset 2 becomes
    // character offset 1.
    const bool ascii = utf8.size() == line.text.size();
    auto offset = [&](std::size_t bytes) {
        return ascii
                   ? static_cast<int>(bytes)
                   : static_cast<int>(
                         QString::fromUtf8(utf8.constData(), static_cast<qsizetype>(bytes)).size());
    };
    for (const std::string_view c : FrameCharacters(view)) {
        if (c.empty() || IsHexDigitCharacter(c)) continue;
        // The character views point into view, so subtracting the two pointers gives the byte
        // offset within the line.
        const auto begin = static_cast<std::size_t>(c.data() - view.data());
        marks.append(Mark(block, line.start + offset(begin), line.start + offset(begin + c.size()),
                          WavyUnderline()));
    }
}

}  // namespace

void AppendMarks(const QTextBlock& block, const CopyReading& copy,
                 QList<QTextEdit::ExtraSelection>& marks) {
    // A block past the last paragraph read has no readings and gets no marks.
    const auto p = static_cast<std::size_t>(block.blockNumber());
    if (p >= copy.readings.size()) return;
    const ParagraphReadings::Paragraph& paragraph = copy.readings[p];
    for (std::size_t i = 0; i < paragraph.LineCount(); ++i) {
        const LineReading& reading = paragraph.Line(i);
        const LinePlace place{p, i};
        const BlockLine line = ReadBlockLine(block, static_cast<int>(i));
        const int end = line.start + static_cast<int>(line.text.size());
        // The arriving line gets this one mark and skips the rest, as it is not yet classified.
        if (place == copy.arriving) {
            QTextCharFormat arriving;
            arriving.setForeground(NotKeptGrey);
            arriving.setFontItalic(true);
            marks.append(Mark(block, line.start, end, arriving));
            continue;
        }
        if (reading.cls == LineClass::Plain) continue;
        if (reading.IsNearMiss()) {
            // The whole line, without the blanks around it.
            int first = 0;
            // Trimming "  ABC " gives first 2 and last 5, so only ABC is underlined.
            int last = static_cast<int>(line.text.size());
            while (first < last && line.text[first].isSpace()) ++first;
            while (last > first && line.text[last - 1].isSpace()) --last;
            marks.append(Mark(block, line.start + first, line.start + last, WavyUnderline()));
            continue;
        }
        const FrameKind kind = reading.frame.kind;
        if (IsReadoutFrame(copy, place, kind)) {
            QTextCharFormat band;
            band.setBackground(ReadoutBand);
            // The band fills the box's width, not just the text.
            band.setProperty(QTextFormat::FullWidthSelection, true);
            marks.append(Mark(block, line.start, end, band));
        }
        // otherSignal may be empty, so it is tested before it is called.
        if (!IsKeptFrame(copy, place, kind) || (copy.otherSignal && copy.otherSignal(place))) {
            QTextCharFormat grey;
            grey.setForeground(NotKeptGrey);
            marks.append(Mark(block, line.start, end, grey));
        }
        // A doubtful frame's underlines are added on top of any band or grey already given to the
        // line.
        if (reading.IsDoubtful()) AppendDoubtfulCharacters(block, line, marks);
    }
}

std::vector<std::uint8_t> MarkState(const QTextBlock& block, const CopyReading& copy) {
    std::vector<std::uint8_t> state;
    const auto p = static_cast<std::size_t>(block.blockNumber());
    if (p >= copy.readings.size()) return state;
    const ParagraphReadings::Paragraph& paragraph = copy.readings[p];
    for (std::size_t i = 0; i < paragraph.LineCount(); ++i) {
        const LineReading& reading = paragraph.Line(i);
        if (!reading.IsFrame()) continue;
        const LinePlace place{p, i};
        const FrameKind kind = reading.frame.kind;
        const bool other = copy.otherSignal && copy.otherSignal(place);
        // Bit 1 marks a readout frame, bit 2 a kept one and bit 8 another signal's. A kept readout
        // frame of this signal gives 3.
        state.push_back(static_cast<std::uint8_t>((IsReadoutFrame(copy, place, kind) ? 1 : 0) |
                                                  (IsKeptFrame(copy, place, kind) ? 2 : 0) |
                                                  (other ? 8 : 0)));
    }
    // The 4 comes after all the frame entries and says only that the arriving line lies in this
    // paragraph.
    if (copy.arriving.paragraph == p) state.push_back(static_cast<std::uint8_t>(4));
    return state;
}

}  // namespace kestrin::ui
