#pragma once
// The copy's text: a document that reports every change of its contents with contentsChanged,
// its clear() too, so that the decoding can follow the document alone, whoever shows or edits it.

#include <QTextCursor>
#include <QTextDocument>

namespace kestrin {

class CopyDocument : public QTextDocument {
    Q_OBJECT

  public:
    // Laid out from the start: a document reports the paragraphs an edit touched
    // (contentsChange) only once it has a layout. A view may put its own in its place.
    explicit CopyDocument(QObject* parent = nullptr) : QTextDocument(parent) { documentLayout(); }

    // Removes the whole text as an edit of the document, which reports it as every edit is
    // reported. QTextDocument's own clear() starts the document afresh instead: it reports the
    // removal with contentsChange alone, and forgets the cursors that views drop while it runs,
    // which a document that outlives its view must not.
    void clear() override {
        QTextCursor all(this);
        all.beginEditBlock();
        all.select(QTextCursor::Document);
        all.removeSelectedText();
        // A received line's tag lives in its paragraph's format: the empty text has none.
        all.setBlockFormat(QTextBlockFormat());
        all.setCharFormat(QTextCharFormat());
        all.endEditBlock();
        clearUndoRedoStacks();
    }
};

}  // namespace kestrin
