// The bare window the program's start-up is measured against: a main window with the two menus
// and a chart view holding an empty line series, the program's size, linked to Qt only.
#include <QApplication>
#include <QChartView>
#include <QLineSeries>

#include "bench/bare_window.h"
#include "bench/first_paint.h"

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    kestrin::bench::FirstPaint watcher;
    app.installEventFilter(&watcher);
    QMainWindow window;
    kestrin::bench::AddProgramMenus(window);
    auto* view = new QChartView;
    view->chart()->addSeries(new QLineSeries);
    view->setFixedSize(663, 516);  // the program's client area
    window.setCentralWidget(view);
    window.adjustSize();
    window.show();
    return QApplication::exec();
}
