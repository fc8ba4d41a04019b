#include "ui/line_marks.h"

#include <QLocale>
#include <QTextBlock>
#include <QTextCursor>

namespace kestrin::ui {
namespace {

// The input box keeps its fixed light background in every theme, so these read in all of them.
const QColor UnderlineRed(0xC0, 0x00, 0x00);
const QColor NotKeptGrey(0x66, 0x66, 0x66);  // also the line still arriving, in italics
const QColor ReadoutBand(0xFF, 0xFF, 0xFF);  // white, like the readout boxes

// One line of a paragraph as the core read it: a line separator ends it, a no-break space is a
// blank. `start` is where it begins in the paragraph.
struct BlockLine {
    QString text;
    int start = 0;
};

BlockLine LineOf(const QTextBlock& block, int lineInBlock) {
    const QString text = block.text();
    int start = 0;
    for (int line = 0; line < lineInBlock; ++line) {
        const auto separator = static_cast<int>(text.indexOf(QChar::LineSeparator, start));
        if (separator < 0) return {{}, static_cast<int>(text.size())};
        start = separator + 1;
    }
    auto end = static_cast<int>(text.indexOf(QChar::LineSeparator, start));
    if (end < 0) end = static_cast<int>(text.size());
    QString line = text.mid(start, end - start);
    line.replace(QChar::Nbsp, QLatin1Char(' '));
    return {line, start};
}

bool IsKept(const CopyReading& copy, LinePlace place, FrameKind kind) {
    return copy.readings.totals().Frames(kind) <= SlotCount ||
           place <= copy.places.LastStored(kind);
}

bool IsReadoutLine(const CopyReading& copy, LinePlace place, FrameKind kind) {
    return copy.places.Readout(kind) == place;
}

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
    const bool ascii = utf8.size() == line.text.size();
    auto offset = [&](std::size_t bytes) {
        return ascii
                   ? static_cast<int>(bytes)
                   : static_cast<int>(
                         QString::fromUtf8(utf8.constData(), static_cast<qsizetype>(bytes)).size());
    };
    for (const std::string_view c : FrameCharacters(view)) {
        if (c.empty() || IsHexDigitCharacter(c)) continue;
        const auto begin = static_cast<std::size_t>(c.data() - view.data());
        marks.append(Mark(block, line.start + offset(begin), line.start + offset(begin + c.size()),
                          WavyUnderline()));
    }
}

QString Number(int value) {
    return QLocale().toString(value);
}

QString Plural(int count, const QString& one, const QString& many) {
    return count == 1 ? one : many.arg(Number(count));
}

}  // namespace

QString BlockLineText(const QTextBlock& block, int lineInBlock) {
    const BlockLine line = LineOf(block, lineInBlock);
    return block.text().mid(line.start, line.text.size());
}

int BlockLineStart(const QTextBlock& block, int lineInBlock) {
    return LineOf(block, lineInBlock).start;
}

int LineInBlock(const QTextBlock& block, int positionInBlock) {
    const QString text = block.text();
    return static_cast<int>(text.left(positionInBlock).count(QChar::LineSeparator));
}

void AppendMarks(const QTextBlock& block, const CopyReading& copy,
                 QList<QTextEdit::ExtraSelection>& marks) {
    const auto p = static_cast<std::size_t>(block.blockNumber());
    if (p >= copy.readings.size()) return;
    const ParagraphReadings::Paragraph& paragraph = copy.readings[p];
    for (std::size_t i = 0; i < paragraph.LineCount(); ++i) {
        const LineReading& reading = paragraph.Line(i);
        const LinePlace place{p, i};
        const BlockLine line = LineOf(block, static_cast<int>(i));
        const int end = line.start + static_cast<int>(line.text.size());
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
            int last = static_cast<int>(line.text.size());
            while (first < last && line.text[first].isSpace()) ++first;
            while (last > first && line.text[last - 1].isSpace()) --last;
            marks.append(Mark(block, line.start + first, line.start + last, WavyUnderline()));
            continue;
        }
        const FrameKind kind = reading.frame.kind;
        if (IsReadoutLine(copy, place, kind)) {
            QTextCharFormat band;
            band.setBackground(ReadoutBand);
            band.setProperty(QTextFormat::FullWidthSelection, true);
            marks.append(Mark(block, line.start, end, band));
        }
        if (!IsKept(copy, place, kind)) {
            QTextCharFormat grey;
            grey.setForeground(NotKeptGrey);
            marks.append(Mark(block, line.start, end, grey));
        }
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
        state.push_back(static_cast<std::uint8_t>((IsReadoutLine(copy, place, kind) ? 1 : 0) |
                                                  (IsKept(copy, place, kind) ? 2 : 0)));
    }
    if (copy.arriving.paragraph == p) state.push_back(static_cast<std::uint8_t>(4));
    return state;
}

QString ReceivedShown(const QDateTime& received) {
    return received.toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")) +
           QStringLiteral(" UTC");
}

QString LineNote(const QTextBlock& block, int lineInBlock, const CopyReading& copy,
                 NoteDetail detail, const QDateTime& received) {
    const auto p = static_cast<std::size_t>(block.blockNumber());
    if (p >= copy.readings.size()) return {};
    const ParagraphReadings::Paragraph& paragraph = copy.readings[p];
    const auto i = static_cast<std::size_t>(lineInBlock);
    if (i >= paragraph.LineCount()) return {};
    const LineReading& reading = paragraph.Line(i);
    const LinePlace place{p, i};
    const QByteArray utf8 = LineOf(block, lineInBlock).text.toUtf8();
    const std::string_view view(utf8.constData(), static_cast<std::size_t>(utf8.size()));
    // The line meant, where there is one: the tooltip offers it, the box's menu makes it.
    QString meant;
    if (detail == NoteDetail::WithReadout && (reading.IsNearMiss() || reading.IsDoubtful())) {
        if (const std::string suggested = SuggestedLine(reading, view); !suggested.empty()) {
            meant = QLatin1Char('\n') + QObject::tr("Meant: %1 (right-click to change the line).")
                                            .arg(QString::fromStdString(suggested));
        }
    }
    if (reading.IsNearMiss()) {
        return QObject::tr("Not read as a frame: %1.")
                   .arg(QString::fromStdString(Explain(reading, view))) +
               meant;
    }
    if (!reading.IsFrame()) return {};

    const FrameKind kind = reading.frame.kind;
    const bool readout = detail == NoteDetail::WithReadout && IsReadoutLine(copy, place, kind);
    const bool kept = IsKept(copy, place, kind);
    const bool time = detail == NoteDetail::WithReadout && received.isValid();
    if (!readout && kept && !reading.IsDoubtful() && !time) return {};
    const QString tag = QString::fromLatin1(FrameTag(kind).data(), 2);
    QStringList sentences{
        QObject::tr("%1 frame %2").arg(tag, Number(copy.readings.FrameNumber(place)))};
    if (readout) sentences.back() += QObject::tr(", shown in the Telemetry readout");
    if (!kept)
        sentences.back() +=
            QObject::tr(" not kept: only the first %1 frames of a kind are kept").arg(SlotCount);
    if (reading.IsDoubtful())
        sentences
            << QObject::tr("Doubtful: %1").arg(QString::fromStdString(Explain(reading, view)));
    if (time) sentences << QObject::tr("Received %1").arg(ReceivedShown(received));
    return sentences.join(QStringLiteral(". ")) + QLatin1Char('.') + meant;
}

QString SummaryText(const ReadingTotals& totals) {
    const int s1 = totals.Frames(FrameKind::S1);
    const int s2 = totals.Frames(FrameKind::S2);
    QString text = QObject::tr("%1 S1 · %2 S2 frames").arg(Number(s1), Number(s2));
    const int notKept = std::max(0, s1 - SlotCount) + std::max(0, s2 - SlotCount);
    if (notKept > 0)
        text += QObject::tr(" (%1 past the %2th not kept)").arg(Number(notKept)).arg(SlotCount);
    if (totals.doubtful > 0) text += QObject::tr(" · %1 doubtful").arg(Number(totals.doubtful));
    if (totals.nearMisses > 0)
        text += QStringLiteral(" · ") + Plural(totals.nearMisses, QObject::tr("1 line not read"),
                                               QObject::tr("%1 lines not read"));
    return text;
}

}  // namespace kestrin::ui
