#pragma once
// The input box's "Beacon" submenu: the signals the sound card hears now, by their tones, the
// beacon checked; choosing one makes it the beacon whose frames go to the satellite team, as a
// click on it in the waterfall does.

#include <QMenu>

class QActionGroup;

namespace kestrin {
class Pass;
}

namespace kestrin::ui {

class BeaconMenu : public QMenu {
    Q_OBJECT

  public:
    BeaconMenu(Pass& pass, QWidget* parent);

  private:
    void list();

    Pass& pass_;
    QActionGroup* choice_;
};

}  // namespace kestrin::ui
