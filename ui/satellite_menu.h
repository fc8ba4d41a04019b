#pragma once
// The input box's "Satellite" submenu: Kestrin-2 or Kestrin-3, the satellite of the pass, which
// the pass keeps and sends its frames under. The two send the same frames, so only the operator
// can tell which one a pass is from.

#include <QMenu>

class QAction;

namespace kestrin {
class Pass;
}

namespace kestrin::ui {

class SatelliteMenu : public QMenu {
    Q_OBJECT

  public:
    SatelliteMenu(Pass* pass, QWidget* parent);

    // The entry of satellite 2 or 3.
    QAction* entry(int number) const { return number == 2 ? kestrin2_ : kestrin3_; }

  private:
    void show(int number);

    QAction* kestrin2_;
    QAction* kestrin3_;
};

}  // namespace kestrin::ui
