#include <QApplication>
#include <QScreen>

#include "ui/main_window.h"

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Kestrin CW Telemetry Decoder"));

    kestrin::ui::Form1 window(kestrin::ui::Form1Services::ForProgram());
    if (!window.Load()) return 1;
    window.adjustSize();
    window.move(window.screen()->availableGeometry().center() - window.rect().center());
    window.show();
    return app.exec();
}
