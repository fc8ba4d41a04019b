#pragma once
// The "Telemetry" frame: per channel an option button with the caption, a read-only value box
// and a unit label. The option buttons choose the charted channel; its box is highlighted.

#include <QGroupBox>
#include <array>

#include "core/channels.h"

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
    void ShowReadout(const Module1& module, int slot);
    // Whitens every box, highlights the chosen one and switches the other buttons off.
    void Highlight(int index);
    // Switches a button on without raising channelClicked; false when it was on already.
    bool SwitchOn(int index);

    // Chart frame caption: the button's caption without trailing blanks, and the unit if any.
    QString ChannelTitle(int index) const;

    QRadioButton* Option1(int index) const { return options_.at(static_cast<std::size_t>(index)); }
    QLineEdit* Text1(int index) const { return values_.at(static_cast<std::size_t>(index)); }
    QLabel* Label2(int index) const { return units_.at(static_cast<std::size_t>(index)); }

  signals:
    void channelClicked(int index);

  private:
    void createRow(int index);

    QButtonGroup* group_;
    // Index 0 is unused, so that the arrays are indexed by channel like the catalogue.
    std::array<QRadioButton*, ChannelCount + 1> options_{};
    std::array<QLineEdit*, ChannelCount + 1> values_{};
    std::array<QLabel*, ChannelCount + 1> units_{};
};

}  // namespace kestrin::ui
