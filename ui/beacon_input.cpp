#include "ui/beacon_input.h"

#include <QDragEnterEvent>
#include <QHelpEvent>
#include <QTextBlock>
#include <QTextDocument>
#include <QToolTip>

#include "ui/copy_model.h"
#include "ui/line_marks.h"

namespace kestrin::ui {
namespace {

LinePlace PlaceOf(const QTextCursor& cursor) {
    const QTextBlock block = cursor.block();
    return {static_cast<std::size_t>(block.blockNumber()),
            static_cast<std::size_t>(LineInBlock(block, cursor.positionInBlock()))};
}

}  // namespace

BeaconTextBox::BeaconTextBox(QWidget* parent) : QPlainTextEdit(parent) {
    setAcceptDrops(false);
    // The box scrolls with its scroll bar's signals blocked; a scroll shows as an update
    // request with another paragraph at the top.
    connect(this, &QPlainTextEdit::updateRequest, this, [this] {
        if (firstVisibleBlock().blockNumber() != markedTop_) markVisibleLines();
    });
}

void BeaconTextBox::setCopy(const CopyModel* copy) {
    copy_ = copy;
    connect(copy_, &CopyModel::decoded, this, &BeaconTextBox::markVisibleLines);
    markVisibleLines();
}

LinePlace BeaconTextBox::CaretPlace() const {
    return PlaceOf(textCursor());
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
    if (copy_ == nullptr) return;
    const CopyReading copy = copy_->reading();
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
    if (copy_ == nullptr) return false;
    const QTextCursor cursor = cursorForPosition(at);
    if (!blockBoundingGeometry(cursor.block()).translated(contentOffset()).contains(at))
        return false;
    const QString note = copy_->LineNote(PlaceOf(cursor), NoteDetail::WithReadout);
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

}  // namespace kestrin::ui
