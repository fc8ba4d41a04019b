// The program's window sending frames to a hostile telemetry server for a chosen time: an answer
// that never ends, one that comes a byte every 50 ms, a redirect to every request. Prints per
// attack the peak resident memory, the window's longest wait (how late a 50 ms timer on its event
// loop fired at worst, so how long input would have waited), how many requests the server took,
// and the status line at the end. The server is a process of its own, so that its work does not
// count as the window's; the window's pauses between tries are short, so that it is attacked
// all the time.
//
// Not part of `make bench` (it runs for minutes): scripts/hostile_sids.sh builds and runs it.
// Usage: hostile_sids_benchmark [SECONDS [ATTACK_NUMBER...]]
//        hostile_sids_benchmark --serve ATTACK_NUMBER     (the server; prints its port)
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>

#include "live/pane_follower.h"
#include "pass/frame_submission.h"
#include "pass/pass.h"
#include "pass/sids_queue.h"
#include "stand_in_sids.h"
#include "ui/main_window.h"

using kestrin::ui::test::SidsAnswer;
using kestrin::ui::test::StandInSids;
using namespace std::chrono_literals;

namespace {

struct Attack {
    const char* name;
    SidsAnswer answer;
};

const Attack Attacks[] = {
    {"an answer that never ends", SidsAnswer(200, {}, {}, SidsAnswer::Pace::Endless)},
    {"an answer a byte every 50 ms", SidsAnswer(200, {}, {}, SidsAnswer::Pace::Trickle)},
    {"a redirect to every request", SidsAnswer(302, "moved", "http://127.0.0.1:9/elsewhere")},
};

int Serve(int attack) {
    StandInSids server;
    for (int i = 0; i < 1000000; ++i) server.answers.append(Attacks[attack].answer);
    // How many requests came, for the window's side to read at the end.
    QTimer tell;
    QObject::connect(&tell, &QTimer::timeout, [&] {
        std::fprintf(stderr, "%lld\n", static_cast<long long>(server.requests.size()));
        server.requests.clear();
    });
    tell.start(1s);
    std::printf("%s\n", qPrintable(server.url()));
    std::fflush(stdout);
    return QCoreApplication::exec();
}

qint64 StatusKilobytes(const char* field) {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return -1;
    const QRegularExpression line(QStringLiteral("^%1:\\s+(\\d+) kB").arg(QLatin1String(field)),
                                  QRegularExpression::MultilineOption);
    return line.match(QString::fromLatin1(status.readAll())).captured(1).toLongLong();
}

void ResetPeak() {
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly)) clear.write("5");
}

int Run(int attack, int seconds, const QString& self) {
    QProcess server;
    server.start(self, {QStringLiteral("--serve"), QString::number(attack)});
    if (!server.waitForReadyRead(10000)) return 1;
    const QString url = QString::fromUtf8(server.readLine().trimmed());
    qint64 requests = 0;
    QObject::connect(&server, &QProcess::readyReadStandardError, [&] {
        for (const QByteArray& line : server.readAllStandardError().split('\n'))
            requests += line.toLongLong();
    });

    QTemporaryDir folder;
    QFile conf(folder.filePath(QStringLiteral("conf.ini")));
    if (!conf.open(QIODevice::WriteOnly)) return 1;
    conf.write("SIDS_URL = " + url.toUtf8() +
               "\nCALLSIGN = QX0QX\nLOCATOR = JO62qm\nNORAD = 12345\n");
    conf.close();
    const QString built = QCoreApplication::applicationDirPath() + QStringLiteral("/..");
    QFile::copy(built + QStringLiteral("/kestrin_conv.csv"),
                folder.filePath(QStringLiteral("kestrin_conv.csv")));
    // Frames an earlier run left waiting: the window takes them up at start.
    const QString passes = folder.filePath(QStringLiteral("passes"));
    const QString run = QDir(passes).filePath(QStringLiteral("2024-03-14T19-00-00Z"));
    QDir().mkpath(run);
    for (int i = 0; i < 20; ++i) {
        const kestrin::QueuedFrame frame{
            QStringLiteral("2024-03-14T19:41:%1.000Z").arg(i, 2, 10, QLatin1Char('0')),
            QStringLiteral("S15A8C8B%1").arg(i, 2, 16, QLatin1Char('0')).toUpper(), QString()};
        kestrin::AppendQueueLine(QDir(run).filePath(kestrin::QueueFileName(url)), url,
                                 QStringLiteral("queued"), frame);
    }
    kestrin::ui::MainWindowServices services = kestrin::ui::MainWindowServices::ForProgram();
    services.programFolder = folder.path();
    kestrin::PassSetup setup = kestrin::PassSetup::ForProgram();
    setup.programFolder = services.programFolder;
    setup.passesFolder = passes;
    setup.archiveFile = QDir(passes).filePath(QStringLiteral("archive.sqlite"));
    services.showMessage = [](QWidget*, QMessageBox::Icon, const QString&, const QString& text) {
        std::fprintf(stderr, "message: %s\n", qPrintable(text));
    };

    ResetPeak();
    kestrin::Pass pass(setup);
    kestrin::ui::MainWindow window(services, pass);
    if (window.Load()) return 1;
    window.show();
    // The time limit as shipped, the pauses between tries short: one attack after another.
    window.submission()->setTiming({30s, 100ms, 1s, 250ms});

    qint64 longestWait = 0;
    QElapsedTimer sinceTick;
    sinceTick.start();
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout,
                     [&] { longestWait = std::max(longestWait, sinceTick.restart() - 50); });
    tick.start(50ms);
    QTimer::singleShot(std::chrono::seconds(seconds), qApp, &QCoreApplication::quit);
    QApplication::exec();

    const auto* status =
        window.findChild<QLineEdit*>(QString::fromLatin1(kestrin::ui::names::StatusLine));
    std::printf(
        "%-30s %4d s  peak RSS %4lld MB  longest wait %5lld ms  requests %6lld\n"
        "  status: %s\n",
        Attacks[attack].name, seconds, StatusKilobytes("VmHWM") / 1024, longestWait, requests,
        status ? qPrintable(status->text()) : "?");
    std::fflush(stdout);
    server.kill();
    server.waitForFinished();
    return 0;
}

}  // namespace

int main(int argc, char* argv[]) {
    if (argc == 3 && QByteArray(argv[1]) == "--serve") {
        QCoreApplication app(argc, argv);
        return Serve(QByteArray(argv[2]).toInt());
    }
    QApplication app(argc, argv);
    const int seconds = argc > 1 ? QByteArray(argv[1]).toInt() : 300;
    QList<int> attacks;
    for (int i = 2; i < argc; ++i) attacks << QByteArray(argv[i]).toInt();
    if (attacks.isEmpty())
        for (int i = 0; i < static_cast<int>(std::size(Attacks)); ++i) attacks << i;
    for (const int attack : attacks) {
        if (Run(attack, seconds, QCoreApplication::applicationFilePath()) != 0) return 1;
    }
    return 0;
}
