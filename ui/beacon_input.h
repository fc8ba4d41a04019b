#pragma once
// The beacon input box: a view of the copy's model. It marks on the lines it shows what was
// read, what was doubtful and what was not, and tells a hovered line's note.

#include <QPlainTextEdit>
#include <cstdint>
#include <vector>

#include "core/paragraph_readings.h"

namespace kestrin::ui {

class CopyModel;

class BeaconTextBox : public QPlainTextEdit {
    Q_OBJECT

  public:
    explicit BeaconTextBox(QWidget* parent = nullptr);

    // The model that reads this box's document; the box marks its lines after every decode.
    void setCopy(const CopyModel* copy);

    // The line holding the caret.
    LinePlace CaretPlace() const;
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
    // Only the paragraphs on screen carry marks, so a paste of any size marks a screenful.
    void markVisibleLines();
    bool showNote(const QPoint& at, const QPoint& global);

    const CopyModel* copy_ = nullptr;
    int markedTop_ = -1;  // the paragraph at the top when the marks were last set

    // The marks of each paragraph on screen, as last set: kept while its text and state stay.
    struct BlockMarks {
        int block = -1;
        int revision = -1;
        std::vector<std::uint8_t> state;
        QList<QTextEdit::ExtraSelection> marks;
    };
    std::vector<BlockMarks> shownMarks_;
};

}  // namespace kestrin::ui
