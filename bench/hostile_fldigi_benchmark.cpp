// The program's window following a hostile peer on the fldigi address, each attack of the tests'
// table (tests/live/hostile_answers.h) at full size for a chosen time: peak resident memory, the
// window's longest wait (how late a 50 ms timer on its event loop fired at worst, so how long
// input would have waited), and the most bytes one answer took from the connection. The peer is
// a process of its own, so that its work does not count as the window's.
//
// Not part of `make bench` (it runs for minutes): scripts/hostile_fldigi.sh builds and runs it.
// Usage: hostile_fldigi_benchmark [SECONDS [ATTACK_NUMBER...]]
//        hostile_fldigi_benchmark --serve ATTACK_NUMBER     (the peer; prints its port)
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QPlainTextEdit>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <memory>

#include "fake_fldigi.h"
#include "hostile_answers.h"
#include "pass/pass.h"
#include "ui/main_window.h"

using kestrin::live::test::FakeFldigi;
using kestrin::live::test::HostileAnswer;
using kestrin::live::test::HostileAnswers;
using namespace std::chrono_literals;

namespace {

// Sixty-four times the tests' sizes: every endless answer offers 256 MB.
constexpr qint64 Scale = 64;

int Serve(int attack) {
    const HostileAnswer hostile = HostileAnswers(Scale)[attack];
    FakeFldigi fldigi;
    fldigi.answerInstead = hostile.answer;
    // An honest pane grows by a frame a second; the pane that grows faster than CW by 1 MB.
    const QByteArray growth =
        hostile.answer ? QByteArray("S1 5A 8C 8B 8D\n") : QByteArray(1024 * 1024, 'x');
    QTimer grow;
    QObject::connect(&grow, &QTimer::timeout, [&] { fldigi.pane += growth; });
    grow.start(1s);
    std::printf("%u\n", fldigi.port());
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

// Peak resident memory counts from here.
void ResetPeak() {
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly)) clear.write("5");
}

struct Answers {
    qint64 most = 0;
    qint64 count = 0;
};
Answers answers;

void CountAnswers(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    static const QRegularExpression read(QStringLiteral("^(\\d+) bytes read$"));
    if (type == QtDebugMsg && QLatin1String(context.category) == u"kestrin.fldigi") {
        if (const auto match = read.match(text); match.hasMatch()) {
            answers.most = std::max(answers.most, match.captured(1).toLongLong());
            ++answers.count;
            return;
        }
    }
    std::fprintf(stderr, "%s\n", qPrintable(text));
}

int Run(int attack, int seconds, const QString& self) {
    const HostileAnswer hostile = HostileAnswers(Scale)[attack];
    QProcess peer;
    peer.start(self, {QStringLiteral("--serve"), QString::number(attack)});
    if (!peer.waitForReadyRead(10000)) return 1;
    const QByteArray port = peer.readLine().trimmed();

    // The program as installed: its folder holds conf.ini, the table and the module's folder.
    QTemporaryDir folder;
    QFile conf(folder.filePath(QStringLiteral("conf.ini")));
    if (!conf.open(QIODevice::WriteOnly)) return 1;
    conf.write("FLDIGI = 127.0.0.1:" + port + "\n");
    conf.close();
    const QString built = QCoreApplication::applicationDirPath() + QStringLiteral("/..");
    QFile::copy(built + QStringLiteral("/kestrin_conv.csv"),
                folder.filePath(QStringLiteral("kestrin_conv.csv")));
    kestrin::ui::MainWindowServices services = kestrin::ui::MainWindowServices::ForProgram();
    services.programFolder = folder.path();
    kestrin::PassSetup setup = kestrin::PassSetup::ForProgram();
    setup.programFolder = services.programFolder;
    setup.passesFolder = folder.filePath(QStringLiteral("passes"));
    setup.archiveFile = folder.filePath(QStringLiteral("archive.sqlite"));
    services.showMessage = [](QWidget*, QMessageBox::Icon, const QString&, const QString& text) {
        std::fprintf(stderr, "message: %s\n", qPrintable(text));
    };

    answers = {};
    ResetPeak();
    kestrin::Pass pass(setup);
    kestrin::ui::MainWindow window(services, pass);
    if (window.Load()) return 1;
    window.show();

    qint64 longestWait = 0;
    QElapsedTimer sinceTick;
    sinceTick.start();
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout,
                     [&] { longestWait = std::max(longestWait, sinceTick.restart() - 50); });
    tick.start(50ms);
    QTimer::singleShot(std::chrono::seconds(seconds), qApp, &QCoreApplication::quit);
    QApplication::exec();

    const auto* box =
        window.findChild<QPlainTextEdit*>(QString::fromLatin1(kestrin::ui::names::BeaconInput));
    const auto* status =
        window.findChild<QLineEdit*>(QString::fromLatin1(kestrin::ui::names::StatusLine));
    std::printf(
        "%-45s %4d s  peak RSS %4lld MB  longest wait %5lld ms  answers %5lld, at most "
        "%6lld bytes each  box %6lld chars%s\n  status: %s\n",
        hostile.name, seconds, StatusKilobytes("VmHWM") / 1024, longestWait, answers.count,
        answers.most, static_cast<long long>(box ? box->toPlainText().size() : -1),
        box && box->toPlainText().contains(u'x') ? " WITH THE ATTACK'S TEXT" : "",
        status ? qPrintable(status->text()) : "?");
    std::fflush(stdout);
    peer.kill();
    peer.waitForFinished();
    return 0;
}

}  // namespace

int main(int argc, char* argv[]) {
    if (argc == 3 && QByteArray(argv[1]) == "--serve") {
        QCoreApplication app(argc, argv);
        return Serve(QByteArray(argv[2]).toInt());
    }
    QApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("kestrin.fldigi.debug=true"));
    qInstallMessageHandler(CountAnswers);
    const int seconds = argc > 1 ? QByteArray(argv[1]).toInt() : 300;
    QList<int> attacks;
    for (int i = 2; i < argc; ++i) attacks << QByteArray(argv[i]).toInt();
    if (attacks.isEmpty())
        for (int i = 0; i < HostileAnswers().size(); ++i) attacks << i;
    for (const int attack : attacks) {
        if (Run(attack, seconds, QCoreApplication::applicationFilePath()) != 0) return 1;
    }
    return 0;
}
