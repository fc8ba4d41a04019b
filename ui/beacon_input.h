#pragma once
// The beacon input box. It keeps the frame lines of its text per paragraph, so that decoding
// after a keystroke reads only the paragraph that changed.

#include <QPlainTextEdit>

#include "core/frame_line_cache.h"

namespace kestrin::ui {

class BeaconTextBox : public QPlainTextEdit {
    Q_OBJECT

  public:
    explicit BeaconTextBox(QWidget* parent = nullptr);

    // The frame lines of the whole text, up to date whenever textChanged is emitted.
    const FrameLineCache& frameLines() const { return frameLines_; }

  protected:
    // Drops are left to the program, which takes none, so dropping inserts nothing.
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

  private:
    void updateFrameLines(int position, int charsRemoved, int charsAdded);
    void rereadAll();

    FrameLineCache frameLines_;
};

}  // namespace kestrin::ui
