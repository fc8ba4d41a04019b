#pragma once
// The input box's "Sound card input" submenu: the input devices SoundCopy can listen to, the
// one asked for checked, and the one asked for when it is missing.

#include <QMenu>

class QActionGroup;

namespace kestrin {
class SoundCopy;
}

namespace kestrin::ui {

class SoundCardMenu : public QMenu {
    Q_OBJECT

  public:
    SoundCardMenu(SoundCopy* sound, QWidget* parent);

  private:
    // `load`: the menu opens, and the listener is made if need be to list the devices; otherwise
    // they are listed only when the listener is there already.
    void list(bool load);

    SoundCopy* sound_;
    QActionGroup* choice_;
};

}  // namespace kestrin::ui
