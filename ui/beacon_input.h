#pragma once
// The beacon input box. It keeps the reading of its text per paragraph, so that decoding after
// a keystroke reads only the paragraph that changed, and marks on the lines it shows what was
// read, what was doubtful and what was not.

#include <QPlainTextEdit>
#include <array>
#include <cstdint>
#include <vector>

#include "core/module.h"
#include "core/paragraph_readings.h"

namespace kestrin::ui {

class BeaconTextBox : public QPlainTextEdit {
    Q_OBJECT

  public:
    explicit BeaconTextBox(QWidget* parent = nullptr);

    // The reading of the whole text, up to date whenever textChanged is emitted.
    const ParagraphReadings& readings() const { return readings_; }

    // Counts and stores the frames of the text, then marks the lines on screen.
    void DecodeInto(Module1& module);

    // The note on the line holding the caret, when that line is marked; else empty.
    QString CaretNote() const;
    // The summary of the whole text; empty while the box is empty.
    QString Summary() const;
    // The caret's note when it has one, else the summary; worked out again only after a decode
    // or when the caret changed lines.
    QString StatusText() const;

    // The text of a line as it stands in the box.
    QString LineText(LinePlace place) const;
    // Puts the caret at the start of a line and scrolls it into view.
    void ShowLine(LinePlace place);

  protected:
    bool viewportEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    // Drops are left to the program, which takes none, so dropping inserts nothing.
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

  private:
    void updateReadings(int position, int charsRemoved, int charsAdded);
    void rereadAll();
    // Only the paragraphs on screen carry marks, so a paste of any size marks a screenful.
    void markVisibleLines();
    bool showNote(const QPoint& at, const QPoint& global);

    ParagraphReadings readings_;
    FramePlaces places_;
    int decodes_ = 0;
    int markedTop_ = -1;  // the paragraph at the top when the marks were last set

    // The marks of each paragraph on screen, as last set: kept while its text and state stay.
    struct BlockMarks {
        int block = -1;
        int revision = -1;
        std::vector<std::uint8_t> state;
        QList<QTextEdit::ExtraSelection> marks;
    };
    std::vector<BlockMarks> shownMarks_;

    // What StatusText last worked out, and for which decode and caret line.
    mutable std::array<int, 3> statusFor_{-1, -1, -1};
    mutable QString status_;
};

}  // namespace kestrin::ui
