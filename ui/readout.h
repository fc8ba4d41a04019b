#pragma once
// The "Telemetry" frame: per channel an option button with the caption, a read-only value box
// and a unit label. The option buttons choose the charted channel; its box is highlighted.

#include <QGroupBox>
#include <QString>
#include <array>
#include <optional>

#include "core/frame_store.h"

class QButtonGroup;
class QLabel;
class QLineEdit;
class QRadioButton;

namespace kestrin::ui {

class ReadoutPanel : public QGroupBox {
    Q_OBJECT

  public:
    explicit ReadoutPanel(QWidget* parent = nullptr);

    // Captions and units from the channel catalogue.
    void SetChannelCaptions();
    // Writes the eight boxes from one slot of the stores.
    void ShowReadout(const FrameStores& frames, int slot);
    // Writes the boxes of one kind from a frame's values; blank when there is none.
    void ShowFrame(FrameKind kind, const std::optional<FrameValues>& values);
    // Whitens every box, highlights the chosen one and leaves its button the only one on.
    void Highlight(int index);
    // Draws a box's value as doubtful, in red, with why as its tooltip and description (a
    // screen reader says it with the value); an empty reason draws it as read.
    void MarkDoubtful(int index, const QString& reason, const QString& source);
    // Switches a button on without raising channelClicked; false when it was on already.
    bool SwitchOn(int index);

    QRadioButton* channelButton(int index) const {
        return channelButtons_.at(static_cast<std::size_t>(index));
    }
    QLineEdit* valueBox(int index) const { return valueBoxes_.at(static_cast<std::size_t>(index)); }
    QLabel* unitLabel(int index) const { return unitLabels_.at(static_cast<std::size_t>(index)); }

  signals:
    void channelClicked(int index);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    void createRow(int index);
    void createKeyboardOrder();
    void updateTabStop();
    void paintBox(int index);
    void setValue(int index, const QString& text);
    void updateNote(int index);

    QWidget* rows_;  // holds the rows' controls, in the frame's coordinates
    QButtonGroup* group_;
    // Index 0 is unused, so that the arrays are indexed by channel like the catalogue.
    std::array<QRadioButton*, ChannelCount + 1> channelButtons_{};
    std::array<QLineEdit*, ChannelCount + 1> valueBoxes_{};
    std::array<QLabel*, ChannelCount + 1> unitLabels_{};
    int highlighted_ = 0;
    std::array<bool, ChannelCount + 1> doubtful_{};
    std::array<QString, ChannelCount + 1> doubtNotes_{};
};

}  // namespace kestrin::ui
