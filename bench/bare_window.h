#pragma once
// What the two Qt-only start-up windows share, so that they differ only in what the controls
// window adds: the program's two menus on a main window.

#include <QMainWindow>
#include <QMenuBar>

namespace kestrin::bench {

inline void AddProgramMenus(QMainWindow& window) {
    window.menuBar()->addMenu(QStringLiteral("&File"))->addAction(QStringLiteral("E&xit"));
    window.menuBar()->addAction(QStringLiteral("&Info"));
}

}  // namespace kestrin::bench
