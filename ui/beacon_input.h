#pragma once
// The beacon input box: a view of the copy's model. It marks on the lines it shows what was
// read, what was doubtful and what was not, and tells a hovered line's note. While a receiver
// appends, the newest line stays in view, and a caret at the end follows the new text, until the
// operator moves the caret away from the end or scrolls up: then caret, selection and view stay,
// and a "New frames below" hint (a click, or End) brings the newest line back. Typing does not
// count as moving: a note typed mid-pass keeps the pass in view. What the operator types never
// goes into a receiver's line (the model says where it goes instead).

#include <QList>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <cstdint>
#include <vector>

#include "core/paragraph_readings.h"

class QMenu;
class QPushButton;

namespace kestrin {
class CopyModel;
}

namespace kestrin::ui {

class BeaconTextBox : public QPlainTextEdit {
    Q_OBJECT

  public:
    explicit BeaconTextBox(QWidget* parent = nullptr);

    // The model that reads this box's document; the box marks its lines after every decode.
    void setCopy(CopyModel* copy);
    // The commands the context menu offers below the box's own; a null action is a separator.
    void setMenuActions(const QList<QAction*>& actions) { menuActions_ = actions; }

    // The line holding the caret.
    LinePlace CaretPlace() const;
    // Puts the caret at the start of a line and scrolls it into view.
    void ShowLine(LinePlace place);
    // Puts the caret at the end and keeps the newest line in view from now on.
    void ShowNewest();
    // Whether the newest line is kept in view as text arrives.
    bool followsNewest() const { return followNewest_; }

  protected:
    bool viewportEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void insertFromMimeData(const QMimeData* source) override;
    void resizeEvent(QResizeEvent* event) override;
    // Drops are left to the program, which takes none, so dropping inserts nothing.
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

  private:
    // Only the paragraphs on screen carry marks, so a paste of any size marks a screenful.
    void markVisibleLines();
    bool showNote(const QPoint& at, const QPoint& global);
    void showContextMenu(const QPoint& position);
    void offerLineMeant(QMenu* menu, LinePlace place);
    // Runs the operator's typing on a line of its own when the caret is on a receiver's line.
    template <typename Typing>
    void typeOnOperatorsLine(Typing&& typing);
    void keepPlaceWhileReceiving();
    void placeAfterReceiving();
    void scrolled(int value);
    void placeNewFramesHint();

    CopyModel* copy_ = nullptr;
    QList<QAction*> menuActions_;
    // The operator's place while a receiver appends.
    bool followReceived_ = false;
    QTextCursor keptAnchor_;
    QTextCursor keptPosition_;
    int keptScroll_ = 0;
    // The operator has not moved the caret away from the end nor scrolled up since the newest
    // line was last in view.
    bool followNewest_ = true;
    bool placing_ = false;  // the box itself scrolls: not the operator
    QPushButton* newFramesBelow_ = nullptr;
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
