#include "ui/beacon_input.h"

#include <QDragEnterEvent>
#include <QHelpEvent>
#include <QTextBlock>
#include <QTextDocument>
#include <QToolTip>

#include "ui/line_marks.h"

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

BeaconTextBox::BeaconTextBox(QWidget* parent) : QPlainTextEdit(parent) {
    setAcceptDrops(false);
    rereadAll();
    // Emitted before textChanged, so the readings are current when the decode runs.
    connect(document(), &QTextDocument::contentsChange, this, &BeaconTextBox::updateReadings);
    // The box scrolls with its scroll bar's signals blocked; a scroll shows as an update
    // request with another paragraph at the top.
    connect(this, &QPlainTextEdit::updateRequest, this, [this] {
        if (firstVisibleBlock().blockNumber() != markedTop_) markVisibleLines();
    });
}

void BeaconTextBox::DecodeInto(Module1& module) {
    places_ = readings_.Apply(module.Frames, module.ConvTable);
    ++decodes_;
    markVisibleLines();
}

QString BeaconTextBox::CaretNote() const {
    const QTextCursor caret = textCursor();
    return LineNote(caret.block(), LineInBlock(caret.block(), caret.positionInBlock()),
                    CopyReading{readings_, places_}, NoteDetail::MarkedOnly);
}

QString BeaconTextBox::Summary() const {
    return document()->isEmpty() ? QString() : SummaryText(readings_.totals());
}

QString BeaconTextBox::StatusText() const {
    const QTextCursor caret = textCursor();
    const std::array<int, 3> key{decodes_, caret.blockNumber(),
                                 LineInBlock(caret.block(), caret.positionInBlock())};
    if (key != statusFor_) {
        statusFor_ = key;
        const QString note = CaretNote();
        status_ = note.isEmpty() ? Summary() : note;
    }
    return status_;
}

QString BeaconTextBox::LineText(LinePlace place) const {
    const QTextBlock block = document()->findBlockByNumber(static_cast<int>(place.paragraph));
    return block.isValid() ? BlockLineText(block, static_cast<int>(place.line)) : QString();
}

void BeaconTextBox::ShowLine(LinePlace place) {
    const QTextBlock block = document()->findBlockByNumber(static_cast<int>(place.paragraph));
    if (!place.Exists() || !block.isValid()) return;
    QTextCursor cursor(block);
    cursor.setPosition(block.position() + BlockLineStart(block, static_cast<int>(place.line)));
    setTextCursor(cursor);
    ensureCursorVisible();
    setFocus(Qt::OtherFocusReason);
}

// A keystroke changes the marks of one paragraph at most, and the readout's or the kept frames'
// at times; the marks of the others are kept as they were (their cursors follow the text).
void BeaconTextBox::markVisibleLines() {
    const CopyReading copy{readings_, places_};
    const qreal bottom = viewport()->height();
    std::vector<BlockMarks> shown;
    bool changed = false;
    for (QTextBlock block = firstVisibleBlock(); block.isValid(); block = block.next()) {
        if (blockBoundingGeometry(block).translated(contentOffset()).top() > bottom) break;
        BlockMarks marks{block.blockNumber(), block.revision(), MarkState(block, copy), {}};
        const std::size_t i = shown.size();
        if (i < shownMarks_.size() && shownMarks_[i].block == marks.block &&
            shownMarks_[i].revision == marks.revision && shownMarks_[i].state == marks.state) {
            marks.marks = std::move(shownMarks_[i].marks);
        } else {
            AppendMarks(block, copy, marks.marks);
            changed = true;
        }
        shown.push_back(std::move(marks));
    }
    changed = changed || shown.size() != shownMarks_.size();
    shownMarks_ = std::move(shown);
    // Set first: setting the marks requests updates, which must not mark again.
    markedTop_ = firstVisibleBlock().blockNumber();
    if (!changed) return;
    QList<QTextEdit::ExtraSelection> marks;
    for (const BlockMarks& block : shownMarks_) marks.append(block.marks);
    setExtraSelections(marks);
}

bool BeaconTextBox::showNote(const QPoint& at, const QPoint& global) {
    const QTextCursor cursor = cursorForPosition(at);
    const QTextBlock block = cursor.block();
    if (!blockBoundingGeometry(block).translated(contentOffset()).contains(at)) return false;
    const QString note = LineNote(block, LineInBlock(block, cursor.positionInBlock()),
                                  CopyReading{readings_, places_}, NoteDetail::WithReadout);
    if (note.isEmpty()) return false;
    QToolTip::showText(global, note, viewport());
    return true;
}

bool BeaconTextBox::viewportEvent(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        const auto* help = static_cast<QHelpEvent*>(event);
        if (!showNote(help->pos(), help->globalPos())) {
            QToolTip::hideText();
            event->ignore();
        }
        return true;
    }
    return QPlainTextEdit::viewportEvent(event);
}

void BeaconTextBox::resizeEvent(QResizeEvent* event) {
    QPlainTextEdit::resizeEvent(event);
    markVisibleLines();
}

void BeaconTextBox::dragEnterEvent(QDragEnterEvent* event) {
    event->ignore();
}
void BeaconTextBox::dragMoveEvent(QDragMoveEvent* event) {
    event->ignore();
}
void BeaconTextBox::dropEvent(QDropEvent* event) {
    event->ignore();
}

// The change covers the paragraphs from the one holding `position` to the one holding the end
// of the added text; the change in paragraph count tells how many paragraphs they replace.
void BeaconTextBox::updateReadings(int position, int /*charsRemoved*/, int charsAdded) {
    const QTextDocument* doc = document();
    const QTextBlock firstBlock = doc->findBlock(position);
    QTextBlock lastBlock = doc->findBlock(position + charsAdded);
    if (!lastBlock.isValid()) lastBlock = doc->lastBlock();
    if (!firstBlock.isValid() || lastBlock.blockNumber() < firstBlock.blockNumber())
        return rereadAll();

    ParagraphReadings::ReadText read = ReadParagraphs(firstBlock, lastBlock);
    const auto added = static_cast<long long>(read.paragraphs.size());
    const long long removed =
        added - (doc->blockCount() - static_cast<long long>(readings_.size()));
    if (removed < 0 || !readings_.ReplaceRead(static_cast<std::size_t>(firstBlock.blockNumber()),
                                              static_cast<std::size_t>(removed), std::move(read))) {
        rereadAll();
    }
}

void BeaconTextBox::rereadAll() {
    readings_ = ParagraphReadings();
    readings_.ReplaceRead(0, 0, ReadParagraphs(document()->firstBlock(), document()->lastBlock()));
}

}  // namespace kestrin::ui
