/*
 * Creates the Qt application, sets its name and desktop file name, then returns whatever
 * RunProgram returns for the program's window services and pass setup.
 */
#include <QApplication>

#include "pass/pass.h"
#include "ui/main_window.h"

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Kestrin CW Telemetry Decoder"));
    QGuiApplication::setDesktopFileName(QStringLiteral("org.kestrin.CwTelemetryDecoder"));
    return kestrin::ui::RunProgram(kestrin::ui::MainWindowServices::ForProgram(),
                                   kestrin::PassSetup::ForProgram());
}
