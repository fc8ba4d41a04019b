// The program's whole keystroke (decode, readout, chart, paint) against a bare text box keystroke
// plus a bare line-series update, and start-up to first paint and resident memory against a bare
// window with a menu bar and a chart view.
// Run under an X server from the build folder: xvfb-run -a bench/window_benchmark
// and, for hostile input at full size: xvfb-run -a bench/window_benchmark --hostile
#include <QApplication>
#include <QChartView>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineSeries>
#include <QMainWindow>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "ui/main_window.h"

namespace {

QString FrameLines(int count) {
    QString text;
    for (int i = 0; i < count; ++i) {
        text += QStringLiteral("S%1 %2 8C 8B 8D\n").arg(i % 2 + 1).arg(i % 256, 2, 16, QChar('0'));
    }
    return text;
}

// Median time of one keystroke into box, the events it causes handled and painted; each
// keystroke is followed by an uncounted backspace so the text keeps its size.
double KeystrokeMicros(QPlainTextEdit* box, const std::function<void()>& afterKey = {}) {
    box->moveCursor(QTextCursor::End);
    box->setFocus();
    std::vector<double> times;
    for (int i = 0; i < 41; ++i) {
        QElapsedTimer timer;
        timer.start();
        QTest::keyClick(box, Qt::Key_X);
        if (afterKey) afterKey();
        QApplication::processEvents();
        times.push_back(static_cast<double>(timer.nsecsElapsed()) / 1000.0);
        QTest::keyClick(box, Qt::Key_Backspace);
        if (afterKey) afterKey();
        QApplication::processEvents();
    }
    std::nth_element(times.begin(), times.begin() + 20, times.end());
    return times[20];
}

// The program's window with the calibration table of the build folder; messages go to stderr.
kestrin::ui::Form1Services BenchServices() {
    kestrin::ui::Form1Services services;
    services.programFolder = QCoreApplication::applicationDirPath() + "/..";
    services.showMessage = [](QWidget*, QMessageBox::Icon, const QString&, const QString& message) {
        std::fprintf(stderr, "%s\n", qPrintable(message));
    };
    services.today = [] { return QDate::currentDate(); };
    return services;
}

QPlainTextEdit* Input(const kestrin::ui::Form1& window) {
    return window.findChild<QPlainTextEdit*>(kestrin::ui::names::BeaconInput);
}

double ProgramKeystroke(const QString& text) {
    kestrin::ui::Form1 window(BenchServices());
    if (window.Load()) return -1;
    window.show();
    Input(window)->setPlainText(text);
    QApplication::processEvents();
    return KeystrokeMicros(Input(window));
}

double BareKeystroke(const QString& text) {
    QWidget window;
    window.resize(663, 516);
    auto* box = new QPlainTextEdit(&window);
    box->setGeometry(8, 0, 649, 89);
    auto* view = new QChartView(&window);
    view->setGeometry(16, 200, 633, 273);
    auto* series = new QLineSeries;
    view->chart()->addSeries(series);
    view->chart()->createDefaultAxes();
    window.show();
    box->setPlainText(text);
    QApplication::processEvents();
    QList<QPointF> points;
    for (int r = 1; r <= std::min(100, static_cast<int>(text.count('\n')) / 2); ++r)
        points.append(QPointF(r, 4.0));
    return KeystrokeMicros(box, [&] { series->replace(points); });
}

// Hostile input at full size: one paste of 5 MB, and keystrokes with 200,000 lines or one line of
// 1 MB in the box, against the same keystroke into a bare text box.
double ProgramPasteMillis(const QString& text) {
    kestrin::ui::Form1 window(BenchServices());
    if (window.Load()) return -1;
    window.show();
    QApplication::processEvents();
    QElapsedTimer timer;
    timer.start();
    Input(window)->setPlainText(text);
    QApplication::processEvents();
    return static_cast<double>(timer.nsecsElapsed()) / 1e6;
}

double BarePasteMillis(const QString& text) {
    QPlainTextEdit box;
    box.resize(649, 89);
    box.show();
    QApplication::processEvents();
    QElapsedTimer timer;
    timer.start();
    box.setPlainText(text);
    QApplication::processEvents();
    return static_cast<double>(timer.nsecsElapsed()) / 1e6;
}

void Hostile() {
    QString paste;
    while (paste.size() < 5'000'000) paste += "S1 5A 8C 8B 8D\nS2 8A 40 41 0C\nnote: fading, QRM\n";
    std::printf("paste 5 MB: program %.0f ms   bare text box %.0f ms\n", ProgramPasteMillis(paste),
                BarePasteMillis(paste));

    QString manyLines;
    for (int i = 0; i < 200'000; ++i) manyLines += i % 2 ? "S1 5A 8C 8B 8D\n" : "S2 8A 40 41 0C\n";
    const QString longLine = "S1 " + QString(1'000'000, 'A') + "\n";
    for (const auto& [name, text] :
         {std::pair{"200000 lines", manyLines}, std::pair{"one 1 MB line", longLine}}) {
        const double bare = BareKeystroke(text);
        const double program = ProgramKeystroke(text);
        std::printf("keystroke %s: program %8.0f us   bare %8.0f us   ratio %.2f\n", name, program,
                    bare, program / bare);
    }
}

long ResidentKiB() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').first().toLong();
    }
    return -1;
}

// Child process: show one kind of window, report when it has painted, and quit.
class FirstPaint : public QObject {
  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && !done_) {
            done_ = true;
            QMetaObject::invokeMethod(
                qApp,
                [] {
                    std::printf("painted %ld\n", ResidentKiB());
                    std::fflush(stdout);
                    QApplication::quit();
                },
                Qt::QueuedConnection);
        }
        return QObject::eventFilter(watched, event);
    }

  private:
    bool done_ = false;
};

int StartupChild(int argc, char* argv[], bool program) {
    QApplication app(argc, argv);
    FirstPaint watcher;
    app.installEventFilter(&watcher);
    if (program) {
        kestrin::ui::Form1Services services = kestrin::ui::Form1Services::ForProgram();
        services.programFolder = QCoreApplication::applicationDirPath() + "/..";
        return kestrin::ui::RunProgram(services);
    }
    QMainWindow window;
    window.menuBar()->addMenu(QStringLiteral("File"))->addAction(QStringLiteral("Exit"));
    window.menuBar()->addAction(QStringLiteral("Info"));
    auto* view = new QChartView;
    view->chart()->addSeries(new QLineSeries);
    window.setCentralWidget(view);
    window.resize(663, 540);
    window.show();
    return QApplication::exec();
}

// Runs alternate between the two kinds, so that a busy moment of the machine hits both alike.
void Startup(const char* self) {
    constexpr int Runs = 15;
    std::vector<double> millis[2];
    std::vector<long> kib[2];
    for (int run = 0; run < 2 * Runs; ++run) {
        const int kind = run % 2;
        QProcess child;
        QElapsedTimer timer;
        timer.start();
        child.start(QString::fromLocal8Bit(self),
                    {QStringLiteral("--startup"), QString::fromLatin1(kind ? "program" : "bare")});
        child.waitForReadyRead(30000);
        millis[kind].push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
        kib[kind].push_back(child.readAllStandardOutput().split(' ').value(1).trimmed().toLong());
        child.waitForFinished(30000);
    }
    for (const int kind : {0, 1}) {
        std::sort(millis[kind].begin(), millis[kind].end());
        std::sort(kib[kind].begin(), kib[kind].end());
        std::printf("start-up %-8s first paint %7.1f ms   resident %7ld KiB\n",
                    kind ? "program" : "bare", millis[kind][Runs / 2], kib[kind][Runs / 2]);
    }
    std::printf("start-up ratio %.2f   resident ratio %.2f\n",
                millis[1][Runs / 2] / millis[0][Runs / 2],
                static_cast<double>(kib[1][Runs / 2]) / static_cast<double>(kib[0][Runs / 2]));
}

}  // namespace

int main(int argc, char* argv[]) {
    if (argc == 3 && QByteArray(argv[1]) == "--startup")
        return StartupChild(argc, argv, QByteArray(argv[2]) == "program");
    if (argc == 1) {
        QApplication app(argc, argv);
        for (const int lines : {100, 1000, 10000}) {
            const QString text = FrameLines(lines);
            const double bare = BareKeystroke(text);
            const double program = ProgramKeystroke(text);
            std::printf("keystroke %6d lines: program %8.0f us   bare %8.0f us   ratio %.2f\n",
                        lines, program, bare, program / bare);
        }
    }
    if (argc == 2 && QByteArray(argv[1]) == "--hostile") {
        QApplication app(argc, argv);
        Hostile();
        return 0;
    }
    Startup(argv[0]);
    return 0;
}
