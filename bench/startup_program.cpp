// The program as ui/main.cpp starts it, reporting its first paint (see first_paint.h).
#include <QApplication>

#include "bench/first_paint.h"
#include "pass/pass.h"
#include "ui/main_window.h"

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    kestrin::bench::FirstPaint watcher;
    app.installEventFilter(&watcher);
    QApplication::setApplicationName(QStringLiteral("Kestrin CW Telemetry Decoder"));
    QGuiApplication::setDesktopFileName(QStringLiteral("org.kestrin.CwTelemetryDecoder"));
    return kestrin::ui::RunProgram(kestrin::ui::MainWindowServices::ForProgram(),
                                   kestrin::PassSetup::ForProgram());
}
