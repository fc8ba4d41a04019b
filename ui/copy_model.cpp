#include "ui/copy_model.h"

#include <QTextBlock>
#include <QTextDocument>

namespace kestrin::ui {
namespace {

// The paragraphs from first to last as the box's plain text has them, in UTF-8 and ended by
// ParagraphSeparator as the core reads them: a line separator breaks the line and a no-break
// space is a blank. One string for all of them, so a paste of any size is converted at once.
QByteArray ParagraphsText(const QTextBlock& first, const QTextBlock& last) {
    const QTextDocument* doc = first.document();
    QString text;
    if (first == doc->firstBlock() && last == doc->lastBlock()) {
        // The document's own text holds U+2029 PARAGRAPH SEPARATOR between its paragraphs.
        text = doc->toRawText();
    } else {
        for (QTextBlock block = first; block.isValid(); block = block.next()) {
            text += block.text();
            if (block == last) break;
            text += QChar::ParagraphSeparator;
        }
    }
    text.replace(QChar::LineSeparator, QLatin1Char('\n')).replace(QChar::Nbsp, QLatin1Char(' '));
    return text.toUtf8();
}

ParagraphReadings::ReadText ReadParagraphs(const QTextBlock& first, const QTextBlock& last) {
    const QByteArray text = ParagraphsText(first, last);
    return ParagraphReadings::ReadParagraphs(
        std::string_view(text.constData(), static_cast<std::size_t>(text.size())));
}

}  // namespace

CopyModel::CopyModel(QTextDocument* document, QObject* parent)
    : QObject(parent), document_(document) {
    rereadAll();
    // Reported before the box's textChanged, so the readings are current when Decode runs.
    connect(document_, &QTextDocument::contentsChange, this, &CopyModel::updateReadings);
}

// The same result as decoding the whole text, with only the changed paragraphs re-read.
void CopyModel::Decode() {
    places_ = readings_.Apply(module_.Frames, module_.ConvTable);
    ++revision_;
    emit decoded();
}

QString CopyModel::LineText(LinePlace place) const {
    const QTextBlock block = document_->findBlockByNumber(static_cast<int>(place.paragraph));
    return place.Exists() && block.isValid() ? BlockLineText(block, static_cast<int>(place.line))
                                             : QString();
}

QString CopyModel::LineNote(LinePlace place, NoteDetail detail) const {
    const QTextBlock block = document_->findBlockByNumber(static_cast<int>(place.paragraph));
    if (!place.Exists() || !block.isValid()) return {};
    return ui::LineNote(block, static_cast<int>(place.line), reading(), detail);
}

QString CopyModel::Summary() const {
    return document_->isEmpty() ? QString() : SummaryText(readings_.totals());
}

QString CopyModel::StatusText(LinePlace caret) const {
    const StatusKey key{revision_, caret};
    if (!(key == statusFor_)) {
        statusFor_ = key;
        const QString note = LineNote(caret, NoteDetail::MarkedOnly);
        status_ = note.isEmpty() ? Summary() : note;
    }
    return status_;
}

QString CopyModel::FrameSource(FrameKind kind, int number) const {
    const LinePlace place = readings_.FramePlace(kind, number);
    if (!place.Exists()) return {};
    return tr("line %1: %2").arg(readings_.LineNumber(place)).arg(LineText(place));
}

// The change covers the paragraphs from the one holding `position` to the one holding the end
// of the added text; the change in paragraph count tells how many paragraphs they replace.
void CopyModel::updateReadings(int position, int /*charsRemoved*/, int charsAdded) {
    const QTextBlock firstBlock = document_->findBlock(position);
    QTextBlock lastBlock = document_->findBlock(position + charsAdded);
    if (!lastBlock.isValid()) lastBlock = document_->lastBlock();
    if (!firstBlock.isValid() || lastBlock.blockNumber() < firstBlock.blockNumber())
        return rereadAll();

    ParagraphReadings::ReadText read = ReadParagraphs(firstBlock, lastBlock);
    const auto added = static_cast<long long>(read.paragraphs.size());
    const long long removed =
        added - (document_->blockCount() - static_cast<long long>(readings_.size()));
    if (removed < 0 || !readings_.ReplaceRead(static_cast<std::size_t>(firstBlock.blockNumber()),
                                              static_cast<std::size_t>(removed), std::move(read))) {
        rereadAll();
    }
}

void CopyModel::rereadAll() {
    readings_ = ParagraphReadings();
    readings_.ReplaceRead(0, 0, ReadParagraphs(document_->firstBlock(), document_->lastBlock()));
}

}  // namespace kestrin::ui
