#include "ui/beacon_input.h"

#include <QDragEnterEvent>
#include <QTextBlock>
#include <QTextDocument>

namespace kestrin::ui {
namespace {

// A paragraph as the box's plain text has it: a line separator breaks the line and a no-break
// space is a blank.
FrameLineCache::Paragraph ReadBlock(const QTextBlock& block) {
    QString text = block.text();
    text.replace(QChar::LineSeparator, QLatin1Char('\n')).replace(QChar::Nbsp, QLatin1Char(' '));
    const QByteArray utf8 = text.toUtf8();
    return FrameLineCache::ReadParagraph(
        std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())));
}

}  // namespace

BeaconTextBox::BeaconTextBox(QWidget* parent) : QPlainTextEdit(parent) {
    setAcceptDrops(false);
    rereadAll();
    // Emitted before textChanged, so the frame lines are current when the decode runs.
    connect(document(), &QTextDocument::contentsChange, this, &BeaconTextBox::updateFrameLines);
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
void BeaconTextBox::updateFrameLines(int position, int /*charsRemoved*/, int charsAdded) {
    const QTextDocument* doc = document();
    const QTextBlock firstBlock = doc->findBlock(position);
    QTextBlock lastBlock = doc->findBlock(position + charsAdded);
    if (!lastBlock.isValid()) lastBlock = doc->lastBlock();
    if (!firstBlock.isValid() || lastBlock.blockNumber() < firstBlock.blockNumber())
        return rereadAll();

    std::vector<FrameLineCache::Paragraph> paragraphs;
    for (QTextBlock block = firstBlock; block.isValid(); block = block.next()) {
        paragraphs.push_back(ReadBlock(block));
        if (block == lastBlock) break;
    }
    const auto added = static_cast<long long>(paragraphs.size());
    const long long removed =
        added - (doc->blockCount() - static_cast<long long>(frameLines_.size()));
    if (removed < 0 ||
        !frameLines_.Replace(static_cast<std::size_t>(firstBlock.blockNumber()),
                             static_cast<std::size_t>(removed), std::move(paragraphs))) {
        rereadAll();
    }
}

void BeaconTextBox::rereadAll() {
    std::vector<FrameLineCache::Paragraph> paragraphs;
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
        paragraphs.push_back(ReadBlock(block));
    }
    frameLines_ = FrameLineCache();
    frameLines_.Replace(0, 0, std::move(paragraphs));
}

}  // namespace kestrin::ui
