#include "ui/beacon_input.h"

#include <QDragEnterEvent>
#include <QHelpEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QToolTip>
#include <utility>

#include "pass/copy_model.h"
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
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this, &BeaconTextBox::showContextMenu);
    // The box scrolls with its scroll bar's signals blocked; a scroll shows as an update
    // request with another paragraph at the top.
    connect(this, &QPlainTextEdit::updateRequest, this, [this] {
        if (firstVisibleBlock().blockNumber() != markedTop_) markVisibleLines();
    });
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, &BeaconTextBox::scrolled);

    newFramesBelow_ = new QPushButton(tr("New frames below (End)"), viewport());
    newFramesBelow_->setObjectName(QStringLiteral("NewFramesBelow"));
    newFramesBelow_->setFocusPolicy(Qt::NoFocus);
    newFramesBelow_->setCursor(Qt::ArrowCursor);
    newFramesBelow_->setToolTip(tr("Go to the newest line and keep it in view"));
    newFramesBelow_->hide();
    connect(newFramesBelow_, &QPushButton::clicked, this, &BeaconTextBox::ShowNewest);
}

// The operator's own scrolling: up stops keeping the newest line in view, down to the end
// resumes it.
void BeaconTextBox::scrolled(int value) {
    if (placing_) return;
    followNewest_ = value >= verticalScrollBar()->maximum();
    if (followNewest_) newFramesBelow_->hide();
}

void BeaconTextBox::ShowNewest() {
    moveCursor(QTextCursor::End);
    followNewest_ = true;
    newFramesBelow_->hide();
    verticalScrollBar()->setValue(verticalScrollBar()->maximum());
}

void BeaconTextBox::placeNewFramesHint() {
    const QSize size = newFramesBelow_->sizeHint();
    newFramesBelow_->setGeometry(viewport()->width() - size.width() - 2,
                                 viewport()->height() - size.height() - 2, size.width(),
                                 size.height());
}

void BeaconTextBox::setCopy(CopyModel* copy) {
    copy_ = copy;
    connect(copy_, &CopyModel::decoded, this, &BeaconTextBox::markVisibleLines);
    connect(copy_, &CopyModel::readoutMoved, this, &BeaconTextBox::markVisibleLines);
    connect(copy_, &CopyModel::aboutToReceive, this, &BeaconTextBox::keepPlaceWhileReceiving);
    connect(copy_, &CopyModel::received, this, &BeaconTextBox::placeAfterReceiving);
    markVisibleLines();
}

void BeaconTextBox::showContextMenu(const QPoint& position) {
    QMenu* menu = createStandardContextMenu(position);
    menu->setObjectName(QStringLiteral("InputContextMenu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    offerLineMeant(menu, PlaceOf(cursorForPosition(position)));
    menu->addSeparator();
    for (QAction* action : menuActions_) {
        if (action != nullptr) {
            menu->addAction(action);
        } else {
            menu->addSeparator();
        }
    }
    menu->popup(viewport()->mapToGlobal(position));
}

// The line meant, first in the menu as a spelling checker offers its words. Only the click
// changes the line, as one step of Undo, and only while the line is still what was offered for.
void BeaconTextBox::offerLineMeant(QMenu* menu, LinePlace place) {
    if (copy_ == nullptr) return;
    const QString meant = copy_->SuggestedLine(place);
    if (meant.isEmpty()) return;
    auto* change = new QAction(tr("Change to '%1'").arg(meant), menu);
    change->setObjectName(QStringLiteral("MnuChangeToLineMeant"));
    connect(change, &QAction::triggered, copy_,
            [copy = copy_, place, meant, line = copy_->LineText(place)] {
                if (copy->LineText(place) == line) copy->ChangeLine(place, meant);
            });
    QAction* first = menu->actions().value(0);
    menu->insertAction(first, change);
    menu->insertSeparator(first);
}

// The caret follows the received text when it stands at the end, and not on a line the operator
// is typing there: their next keys would land in the receiver's new line.
void BeaconTextBox::keepPlaceWhileReceiving() {
    placing_ = true;
    const QTextCursor caret = textCursor();
    const LinePlace last{static_cast<std::size_t>(document()->blockCount() - 1), 0};
    followReceived_ = followNewest_ && !caret.hasSelection() && caret.atEnd() &&
                      (caret.block().text().isEmpty() || copy_->FromReceiver(last));
    // Two cursors of their own, which stay in place when text goes in where they stand (a
    // cursor keeps only its position so, not its anchor).
    for (const auto& [kept, at] :
         {std::pair{&keptAnchor_, caret.anchor()}, std::pair{&keptPosition_, caret.position()}}) {
        *kept = QTextCursor(document());
        kept->setPosition(at);
        kept->setKeepPositionOnInsert(true);
    }
    keptScroll_ = verticalScrollBar()->value();
}

void BeaconTextBox::placeAfterReceiving() {
    const int anchor = std::exchange(keptAnchor_, QTextCursor()).position();
    const int position = std::exchange(keptPosition_, QTextCursor()).position();
    if (followReceived_) {
        moveCursor(QTextCursor::End);
    } else if (anchor != textCursor().anchor() || position != textCursor().position()) {
        QTextCursor kept(document());
        kept.setPosition(anchor);
        kept.setPosition(position, QTextCursor::KeepAnchor);
        setTextCursor(kept);
    }
    QScrollBar* bar = verticalScrollBar();
    bar->setValue(followNewest_ ? bar->maximum() : keptScroll_);
    placing_ = false;
    if (!followNewest_ && bar->value() < bar->maximum()) {
        placeNewFramesHint();
        newFramesBelow_->show();
    }
}

template <typename Typing>
void BeaconTextBox::typeOnOperatorsLine(Typing&& typing) {
    if (copy_ == nullptr || !copy_->NeedsRoomForOperator(textCursor())) return typing();
    QTextCursor step(document());
    step.beginEditBlock();
    setTextCursor(copy_->MakeRoomForOperator(textCursor()));
    typing();
    step.endEditBlock();
}

// Typing and deleting leave the box following the newest line (the view may move to the caret
// for a key); moving the caret away from the end stops it, and End while new frames wait below
// goes to them.
void BeaconTextBox::keyPressEvent(QKeyEvent* event) {
    const QString text = event->text();
    const bool following = followNewest_;
    if (!text.isEmpty() && text.front().isPrint()) {
        typeOnOperatorsLine([&] { QPlainTextEdit::keyPressEvent(event); });
        followNewest_ = following;
        return;
    }
    switch (event->key()) {
        case Qt::Key_End:
            if (newFramesBelow_->isVisible() && event->modifiers() == Qt::NoModifier)
                return ShowNewest();
            [[fallthrough]];
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_Left:
        case Qt::Key_Right:
        case Qt::Key_Home:
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
            QPlainTextEdit::keyPressEvent(event);
            followNewest_ = textCursor().atEnd();
            if (followNewest_) newFramesBelow_->hide();
            return;
        default:
            QPlainTextEdit::keyPressEvent(event);
            followNewest_ = following;
    }
}

void BeaconTextBox::mousePressEvent(QMouseEvent* event) {
    QPlainTextEdit::mousePressEvent(event);
    followNewest_ = textCursor().atEnd();
    if (followNewest_) newFramesBelow_->hide();
}

void BeaconTextBox::inputMethodEvent(QInputMethodEvent* event) {
    if (!event->commitString().isEmpty()) {
        typeOnOperatorsLine([&] { QPlainTextEdit::inputMethodEvent(event); });
    } else {
        QPlainTextEdit::inputMethodEvent(event);
    }
}

void BeaconTextBox::insertFromMimeData(const QMimeData* source) {
    typeOnOperatorsLine([&] { QPlainTextEdit::insertFromMimeData(source); });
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
    followNewest_ = cursor.atEnd();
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
    placeNewFramesHint();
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
