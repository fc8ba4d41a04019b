#include "ui/beacon_input.h"

#include <QDragEnterEvent>
#include <QHelpEvent>
#include <QTextBlock>
#include <QTextDocument>
#include <QToolTip>

#include "ui/line_marks.h"

namespace kestrin::ui {
namespace {

// A paragraph as the box's plain text has it: a line separator breaks the line and a no-break
// space is a blank.
ParagraphReadings::Paragraph ReadBlock(const QTextBlock& block) {
    QString text = block.text();
    text.replace(QChar::LineSeparator, QLatin1Char('\n')).replace(QChar::Nbsp, QLatin1Char(' '));
    const QByteArray utf8 = text.toUtf8();
    return ParagraphReadings::ReadParagraph(
        std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())));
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

void BeaconTextBox::markVisibleLines() {
    QList<QTextEdit::ExtraSelection> marks;
    const CopyReading copy{readings_, places_};
    const qreal bottom = viewport()->height();
    for (QTextBlock block = firstVisibleBlock(); block.isValid(); block = block.next()) {
        if (blockBoundingGeometry(block).translated(contentOffset()).top() > bottom) break;
        AppendMarks(block, copy, marks);
    }
    // Set first: setting the marks requests updates, which must not mark again.
    markedTop_ = firstVisibleBlock().blockNumber();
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

    std::vector<ParagraphReadings::Paragraph> paragraphs;
    for (QTextBlock block = firstBlock; block.isValid(); block = block.next()) {
        paragraphs.push_back(ReadBlock(block));
        if (block == lastBlock) break;
    }
    const auto added = static_cast<long long>(paragraphs.size());
    const long long removed =
        added - (doc->blockCount() - static_cast<long long>(readings_.size()));
    if (removed < 0 ||
        !readings_.Replace(static_cast<std::size_t>(firstBlock.blockNumber()),
                           static_cast<std::size_t>(removed), std::move(paragraphs))) {
        rereadAll();
    }
}

void BeaconTextBox::rereadAll() {
    std::vector<ParagraphReadings::Paragraph> paragraphs;
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
        paragraphs.push_back(ReadBlock(block));
    }
    readings_ = ParagraphReadings();
    readings_.Replace(0, 0, std::move(paragraphs));
}

}  // namespace kestrin::ui
