/*
 * Turns the reading of a paragraph's line into what the operator is told. ReadBlockLine splits a
 * QTextBlock at Unicode line separators and serves BlockLineText, BlockLineStart and LineNote.
 * LineNote finds the line's reading by block number and line index, then joins sentences on near
 * misses, frame numbers, keeping, the readout, other signals, doubt and received time. SummaryText
 * counts both kinds of frame against SlotCount.
 */
#include "pass/line_notes.h"

#include <QLocale>
#include <QObject>
#include <QStringList>
#include <QTextBlock>
#include <cmath>

namespace kestrin {

BlockLine ReadBlockLine(const QTextBlock& block, int lineInBlock) {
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
    // One character for one, so the text keeps its length and positions still match the block.
    line.replace(QChar::Nbsp, QLatin1Char(' '));
    return {line, start};
}

bool IsKeptFrame(const CopyReading& copy, LinePlace place, FrameKind kind) {
    // While a kind has at most SlotCount frames each one is kept; past that, only those up to the
    // last stored place of that kind.
    return copy.readings.totals().Frames(kind) <= SlotCount ||
           place <= copy.places.LastStored(kind);
}

bool IsReadoutFrame(const CopyReading& copy, LinePlace place, FrameKind kind) {
    return copy.places.Readout(kind) == place;
}

namespace {

QString Number(int value) {
    return QLocale().toString(value);
}

QString Plural(int count, const QString& one, const QString& many) {
    return count == 1 ? one : many.arg(Number(count));
}

}  // namespace

QString BlockLineText(const QTextBlock& block, int lineInBlock) {
    const BlockLine line = ReadBlockLine(block, lineInBlock);
    // The block's own characters over the same span, so no-break spaces stay as the box shows
    // them.
    return block.text().mid(line.start, line.text.size());
}

int BlockLineStart(const QTextBlock& block, int lineInBlock) {
    return ReadBlockLine(block, lineInBlock).start;
}

int LineInBlock(const QTextBlock& block, int positionInBlock) {
    const QString text = block.text();
    return static_cast<int>(text.left(positionInBlock).count(QChar::LineSeparator));
}

QString ReceivedShown(const QDateTime& received) {
    return received.toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")) +
           QStringLiteral(" UTC");
}

QString LineNote(const QTextBlock& block, int lineInBlock, const CopyReading& copy,
                 NoteDetail detail, const QDateTime& received, double toneHz) {
    const auto p = static_cast<std::size_t>(block.blockNumber());
    // A block or line the readings do not cover gets no note.
    if (p >= copy.readings.size()) return {};
    const ParagraphReadings::Paragraph& paragraph = copy.readings[p];
    const auto i = static_cast<std::size_t>(lineInBlock);
    if (i >= paragraph.LineCount()) return {};
    const LineReading& reading = paragraph.Line(i);
    const LinePlace place{p, i};
    const QByteArray utf8 = ReadBlockLine(block, lineInBlock).text.toUtf8();
    const std::string_view view(utf8.constData(), static_cast<std::size_t>(utf8.size()));
    // The line meant, where there is one: the tooltip offers it, the box's menu makes it.
    QString meant;
    // The suggestion is made only for the tooltip, and only for near misses and doubtful lines
    // that SuggestedLine has an answer for.
    if (detail == NoteDetail::WithReadout && (reading.IsNearMiss() || reading.IsDoubtful())) {
        if (const std::string suggested = SuggestedLine(reading, view); !suggested.empty()) {
            meant = QLatin1Char('\n') + QObject::tr("Meant: %1 (right-click to change the line).")
                                            .arg(QString::fromStdString(suggested));
        }
    }
    // A near miss returns here, before any frame check; any other non-frame gets nothing.
    if (reading.IsNearMiss()) {
        return QObject::tr("Not read as a frame: %1.")
                   .arg(QString::fromStdString(Explain(reading, view))) +
               meant;
    }
    if (!reading.IsFrame()) return {};

    const FrameKind kind = reading.frame.kind;
    const bool readout = detail == NoteDetail::WithReadout && IsReadoutFrame(copy, place, kind);
    const bool kept = IsKeptFrame(copy, place, kind);
    const bool time = detail == NoteDetail::WithReadout && received.isValid();
    const bool other = copy.otherSignal && copy.otherSignal(place);
    // A kept frame with nothing else worth telling gets no note at all.
    if (!readout && kept && !reading.IsDoubtful() && !time && !other) return {};
    const QString tag = QString::fromLatin1(FrameTag(kind).data(), 2);
    QStringList sentences{
        QObject::tr("%1 frame %2").arg(tag, Number(copy.readings.FrameNumber(place)))};
    if (readout) sentences.back() += QObject::tr(", shown in the Telemetry readout");
    if (!kept)
        sentences.back() +=
            QObject::tr(" not kept: only the first %1 frames of a kind are kept").arg(SlotCount);
    if (other) sentences << QObject::tr("Another signal's frame, not the beacon's: never sent");
    if (reading.IsDoubtful())
        sentences
            << QObject::tr("Doubtful: %1").arg(QString::fromStdString(Explain(reading, view)));
    if (time) {
        sentences << QObject::tr("Received %1").arg(ReceivedShown(received));
        if (toneHz > 0)
            sentences.back() += QObject::tr(", heard at %1 Hz").arg(std::lround(toneHz));
    }
    // Sentences are joined with ". " and closed with one period; the suggested line follows on a
    // line of its own.
    return sentences.join(QStringLiteral(". ")) + QLatin1Char('.') + meant;
}

QString SummaryText(const ReadingTotals& totals) {
    const int s1 = totals.Frames(FrameKind::S1);
    const int s2 = totals.Frames(FrameKind::S2);
    QString text = QObject::tr("%1 S1 · %2 S2 frames").arg(Number(s1), Number(s2));
    // Each kind counts only its frames past SlotCount, and a kind below it adds 0 rather than a
    // negative number.
    const int notKept = std::max(0, s1 - SlotCount) + std::max(0, s2 - SlotCount);
    if (notKept > 0)
        text += QObject::tr(" (%1 past the %2th not kept)").arg(Number(notKept)).arg(SlotCount);
    if (totals.doubtful > 0) text += QObject::tr(" · %1 doubtful").arg(Number(totals.doubtful));
    // A single line uses the fixed text "1 line not read"; any other count goes into the plural
    // one.
    if (totals.nearMisses > 0)
        text += QStringLiteral(" · ") + Plural(totals.nearMisses, QObject::tr("1 line not read"),
                                               QObject::tr("%1 lines not read"));
    return text;
}

}  // namespace kestrin
