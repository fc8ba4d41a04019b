// Every pass kept: copy.txt and frames.csv in a folder of the run's own, written while the
// program runs and whichever way it ends (File > Exit, the window closed, SIGTERM), and read
// back by "Open a kept copy…"; every received line in the journal; a box replaced whole kept
// in a new folder, never over what was kept.
#include <signal.h>

#include <QAction>
#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <QTextStream>
#include <chrono>
#include <optional>

#include "fake_fldigi.h"
#include "pass/kept_pass.h"
#include "ui/quit_on_signal.h"
#include "window_harness.h"

using namespace kestrin;
using namespace kestrin::ui;
using namespace kestrin::ui::test;
using kestrin::live::test::FakeFldigi;

namespace {

constexpr int FollowedFrames = 10;

int FrameCount(const MainWindow* window) {
    return window->module().Frames[kestrin::FrameKind::S1].count +
           window->module().Frames[kestrin::FrameKind::S2].count;
}

// A window that followed ten frames from the stand-in fldigi, with a note typed after them.
MainWindow* FollowTenFramesAndANote(WindowHarness& harness, FakeFldigi& fldigi) {
    harness.write(QStringLiteral("conf.ini"),
                  "FLDIGI=127.0.0.1:" + QByteArray::number(fldigi.port()) + "\n");
    MainWindow* window = harness.start();
    if (window == nullptr ||
        !QTest::qWaitFor([&] { return StatusLine(window)->text().endsWith("answers"); }))
        return nullptr;
    // Not kept while it runs, so that what the end keeps is seen.
    window->keptPass()->setDelay(std::chrono::hours(1));
    fldigi.pane += "VVV DE QX0QX";
    for (int frame = 1; frame <= FollowedFrames; ++frame) {
        fldigi.pane +=
            (frame % 2 ? " S1 5A 8C 8B " : " S2 8A 40 41 ") + QByteArray::number(frame + 16, 16);
        if (!QTest::qWaitFor([&] { return FrameCount(window) == frame; })) return nullptr;
    }
    Input(window)->moveCursor(QTextCursor::End);
    QTest::keyClicks(Input(window), QStringLiteral(" good pass"));
    return window;
}

struct KeptFiles {
    QString folder;
    QByteArray copy;
    QByteArray frames;
};

// The one run's folder under the passes folder and what it holds.
std::optional<KeptFiles> ReadKept(const QString& passes) {
    const QStringList runs = QDir(passes).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    if (runs.size() != 1) return std::nullopt;
    KeptFiles kept{QDir(passes).filePath(runs.first()), {}, {}};
    QFile copy(QDir(kept.folder).filePath(QStringLiteral("copy.txt")));
    QFile frames(QDir(kept.folder).filePath(QStringLiteral("frames.csv")));
    if (!copy.open(QIODevice::ReadOnly) || !frames.open(QIODevice::ReadOnly)) return std::nullopt;
    kept.copy = copy.readAll();
    kept.frames = frames.readAll();
    return kept;
}

// Every run folder's copy.txt, in the order the folders were made (empty for none).
QList<QByteArray> KeptCopies(const QString& passes) {
    QList<QByteArray> copies;
    for (const QString& run : QDir(passes).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile copy(QDir(QDir(passes).filePath(run)).filePath(QStringLiteral("copy.txt")));
        copies << (copy.open(QIODevice::ReadOnly) ? copy.readAll() : QByteArray());
    }
    return copies;
}

// What is wrong with a kept pass of the followed frames; empty when nothing is.
QString CheckKept(const QString& passes, const QString& box, const QDateTime& from,
                  const QDateTime& to) {
    const std::optional<KeptFiles> kept = ReadKept(passes);
    if (!kept) return QStringLiteral("no single run folder with both files in %1").arg(passes);
    static const QRegularExpression runName(
        QStringLiteral("/\\d{4}-\\d\\d-\\d\\dT\\d\\d-\\d\\d-\\d\\dZ$"));
    if (!runName.match(kept->folder).hasMatch()) return "folder " + kept->folder;
    if (kept->copy != box.toUtf8()) return "copy.txt holds " + QString::fromUtf8(kept->copy);
    const QStringList rows = QString::fromUtf8(kept->frames).split("\r\n", Qt::SkipEmptyParts);
    if (rows.size() != 1 + FollowedFrames || !rows.first().endsWith(",received_utc,tone_hz"))
        return "frames.csv holds " + QString::fromUtf8(kept->frames);
    QDateTime last = from;
    for (const QString& row : rows.mid(1)) {
        const QDateTime received =
            QDateTime::fromString(row.section(',', -2, -2), Qt::ISODateWithMs);
        if (!received.isValid() || received < last || received > to) return "row " + row;
        last = received;
    }
    return {};
}

}  // namespace

class KeptPassTest : public QObject {
    Q_OBJECT

  private slots:
    void keptAtTheEnd_data() {
        QTest::addColumn<bool>("byExit");
        QTest::newRow("File > Exit") << true;
        QTest::newRow("window closed") << false;
    }

    void keptAtTheEnd() {
        QFETCH(bool, byExit);
        FakeFldigi fldigi;
        WindowHarness harness;
        const QDateTime from = QDateTime::currentDateTimeUtc();
        MainWindow* window = FollowTenFramesAndANote(harness, fldigi);
        QVERIFY(window);
        const QString box = Input(window)->toPlainText();
        QVERIFY(box.endsWith("\n good pass"));
        QVERIFY(!ReadKept(harness.passesFolder));
        if (byExit) {
            window->findChild<QAction*>(names::ExitItem)->trigger();
        } else {
            window->close();
        }
        const QString wrong =
            CheckKept(harness.passesFolder, box, from, QDateTime::currentDateTimeUtc());
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
    }

    // SIGTERM, as a shutdown sends it, to a program that runs the window (this test, started
    // again as --sigterm-child).
    void keptOnSigterm() {
        QTemporaryDir folder;
        const QString passes = folder.filePath(QStringLiteral("passes"));
        const QString boxFile = folder.filePath(QStringLiteral("box.txt"));
        const QDateTime from = QDateTime::currentDateTimeUtc();
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--sigterm-child"), passes, boxFile});
        QVERIFY(child.waitForStarted());
        QByteArray said;
        QTRY_VERIFY_WITH_TIMEOUT((said += child.readAllStandardOutput()).contains("ready\n"),
                                 60000);
        QVERIFY(!ReadKept(passes));  // nothing kept while it ran, so the end is what keeps it
        QCOMPARE(::kill(static_cast<pid_t>(child.processId()), SIGTERM), 0);
        QVERIFY(child.waitForFinished(30000));
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        QCOMPARE(child.exitCode(), 0);
        QFile box(boxFile);
        QVERIFY(box.open(QIODevice::ReadOnly));
        const QString wrong = CheckKept(passes, QString::fromUtf8(box.readAll()), from,
                                        QDateTime::currentDateTimeUtc());
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
    }

    // The kept copy comes back with its times, as one step that Undo takes back and Redo
    // brings again.
    void openingAKeptCopyRestoresTextAndTimes() {
        FakeFldigi fldigi;
        WindowHarness first;
        MainWindow* pass = FollowTenFramesAndANote(first, fldigi);
        QVERIFY(pass);
        pass->close();
        const std::optional<KeptFiles> kept = ReadKept(first.passesFolder);
        QVERIFY(kept);

        WindowHarness harness;
        harness.openPath = QDir(kept->folder).filePath(QStringLiteral("copy.txt"));
        harness.savePath = harness.path(QStringLiteral("frames.csv"));
        MainWindow* window = harness.start();
        Paste(window, QStringLiteral("before"));
        auto frames = [&] {
            window->SaveAllFrames();
            QFile csv(harness.savePath);
            return csv.open(QIODevice::ReadOnly) ? csv.readAll() : QByteArray();
        };
        window->findChild<QAction*>(QStringLiteral("MnuOpenKeptCopy"))->trigger();
        QCOMPARE(harness.openFolder, harness.passesFolder);
        QCOMPARE(Input(window)->toPlainText().toUtf8(), kept->copy);
        QCOMPARE(frames(), kept->frames);
        Input(window)->undo();
        QCOMPARE(Input(window)->toPlainText(), QStringLiteral("before"));
        Input(window)->redo();
        QCOMPARE(frames(), kept->frames);
    }

    // Nothing is kept of an empty box; a copy is kept a short while after it changes, without
    // the program ending.
    void keptWhileTheProgramRuns() {
        WindowHarness harness;
        MainWindow* window = harness.start();
        QVERIFY(window);
        window->keptPass()->KeepNow();
        QVERIFY(!QDir(harness.passesFolder).exists());
        Paste(window, QStringLiteral("S1 5A 8C 8B 8D"));
        QTRY_VERIFY_WITH_TIMEOUT(ReadKept(harness.passesFolder).has_value(), 10000);
        QCOMPARE(ReadKept(harness.passesFolder)->copy, QByteArray("S1 5A 8C 8B 8D"));
        // Emptied, the box leaves the last copy kept: nothing is deleted.
        Input(window)->clear();
        window->close();
        QCOMPARE(ReadKept(harness.passesFolder)->copy, QByteArray("S1 5A 8C 8B 8D"));
    }

    // Every line fldigi completed is in the journal, in order, with its time, however the box
    // loses it afterwards (all of it selected and deleted here).
    void journalKeepsEveryReceivedLine() {
        FakeFldigi fldigi;
        WindowHarness harness;
        const QDateTime from = QDateTime::currentDateTimeUtc();
        MainWindow* window = FollowTenFramesAndANote(harness, fldigi);
        QVERIFY(window);
        Input(window)->selectAll();
        QTest::keyClick(Input(window), Qt::Key_Delete);
        QVERIFY(Input(window)->toPlainText().isEmpty());
        window->close();
        const QStringList runs =
            QDir(harness.passesFolder).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        QCOMPARE(runs.size(), 1);
        QFile journal(QDir(QDir(harness.passesFolder).filePath(runs.first()))
                          .filePath(QStringLiteral("received.tsv")));
        QVERIFY(journal.open(QIODevice::ReadOnly));
        const QStringList lines =
            QString::fromUtf8(journal.readAll()).split(u'\n', Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 1 + FollowedFrames);  // the preamble, then each frame
        QCOMPARE(lines.first().section(u'\t', 1), QStringLiteral("fldigi\tVVV DE QX0QX"));
        QDateTime last = from;
        for (int frame = 1; frame <= FollowedFrames; ++frame) {
            const QStringList fields = lines[frame].split(u'\t');
            QCOMPARE(fields.size(), 3);
            const QDateTime received = QDateTime::fromString(fields[0], Qt::ISODateWithMs);
            QVERIFY2(received.isValid() && received >= last, qPrintable(lines[frame]));
            last = received;
            QCOMPARE(fields[2],
                     (frame % 2 ? QStringLiteral("S1 5A 8C 8B ") : QStringLiteral("S2 8A 40 41 ")) +
                         QString::number(frame + 16, 16).toUpper());
        }
    }

    // Emptied, replaced or opened from a kept copy, the box goes on in a folder of its own:
    // every state of it the operator replaced stays kept, and a kept copy opened and edited
    // never rewrites the pass it came from.
    void replacingTheBoxNeverOverwritesAKeptPass() {
        WindowHarness harness;
        MainWindow* window = harness.start();
        QVERIFY(window);
        KeptPass* kept = window->keptPass();
        Paste(window, QStringLiteral("S1 5A 8C 8B 8D"));
        kept->KeepNow();
        QCOMPARE(KeptCopies(harness.passesFolder), QList<QByteArray>{"S1 5A 8C 8B 8D"});

        Input(window)->selectAll();
        Paste(window, QStringLiteral("S2 8A 40 41 0C"));
        kept->KeepNow();
        Input(window)->clear();
        kept->KeepNow();
        Paste(window, QStringLiteral("S1 01 02 03 04"));
        kept->KeepNow();
        const QList<QByteArray> three{"S1 5A 8C 8B 8D", "S2 8A 40 41 0C", "S1 01 02 03 04"};
        QCOMPARE(KeptCopies(harness.passesFolder), three);

        const QString first = QDir(harness.passesFolder)
                                  .filePath(QDir(harness.passesFolder)
                                                .entryList(QDir::Dirs | QDir::NoDotAndDotDot)
                                                .first());
        harness.openPath = QDir(first).filePath(QStringLiteral("copy.txt"));
        window->OpenKeptCopy();
        Input(window)->moveCursor(QTextCursor::End);
        QTest::keyClicks(Input(window), QStringLiteral(" QSB"));
        kept->KeepNow();
        QCOMPARE(KeptCopies(harness.passesFolder), three + QList<QByteArray>{"S1 5A 8C 8B 8D QSB"});
    }

    // A pass that cannot be kept says so once in the status line, and the program goes on.
    void aPassThatCannotBeKeptSaysSoOnce() {
        WindowHarness harness;
        harness.write(QStringLiteral("a file"), "not a folder");
        harness.passesFolder = harness.path(QStringLiteral("a file")) + "/passes";
        MainWindow* window = harness.start();
        QVERIFY(window);
        QSignalSpy failures(window->keptPass(), &KeptPass::failed);
        Paste(window, QStringLiteral("S1 5A 8C 8B 8D"));
        QTRY_VERIFY_WITH_TIMEOUT(failures.count() == 1, 10000);
        const QString status = StatusLine(window)->text();
        QVERIFY2(status.startsWith("The pass could not be kept in " +
                                   QDir::toNativeSeparators(harness.passesFolder)) &&
                     status.contains("Not a directory"),
                 qPrintable(status));

        QTest::keyClick(Input(window), Qt::Key_Return);
        QCOMPARE(StatusLine(window)->text(), QStringLiteral("1 S1 · 0 S2 frames"));
        window->keptPass()->KeepNow();
        QCoreApplication::processEvents();  // what the writer had to say
        QCOMPARE(failures.count(), 1);
        QCOMPARE(StatusLine(window)->text(), QStringLiteral("1 S1 · 0 S2 frames"));
    }

    // After a restart the empty box's status line says when the newest pass was kept: a folder
    // without a kept copy, or not named by a time, is no pass.
    void aRestartSaysWhereTheLastPassWent() {
        WindowHarness harness;
        MainWindow* window = harness.start();
        QVERIFY(window);
        QCOMPARE(StatusLine(window)->text(), EmptyBoxHint);
        harness.stop();

        const QDir passes(harness.passesFolder);
        for (const char* name : {"2024-03-14T19-41-07Z", "2024-03-14T19-41-07Z-2",
                                 "2024-03-15T06-02-00Z", "2024-03-16T00-00-00Z", "notes"}) {
            QVERIFY(passes.mkpath(QLatin1String(name)));
            // The newest one has no copy: its run kept only a queue file.
            if (QLatin1String(name) == QLatin1String("2024-03-16T00-00-00Z")) continue;
            QFile copy(passes.filePath(QLatin1String(name) + QStringLiteral("/copy.txt")));
            QVERIFY(copy.open(QIODevice::WriteOnly));
            copy.write("S1 5A 8C 8B 8D\n");
        }
        window = harness.start();
        QVERIFY(window);
        const QString last =
            QStringLiteral("Last pass kept: 2024-03-15 06:02 UTC (right-click: Open a kept copy…)");
        QCOMPARE(StatusLine(window)->text(), last);
        // Once the box has text, this run's pass is the last one: emptied again, the box says
        // where the commands are.
        Paste(window, QStringLiteral("S1 5A 8C 8B 8D"));
        QCOMPARE(StatusLine(window)->text(), QStringLiteral("1 S1 · 0 S2 frames"));
        Input(window)->clear();
        QTRY_COMPARE(StatusLine(window)->text(), EmptyBoxHint);
    }
};

namespace {

// The program of keptOnSigterm: follows ten frames, types a note, writes the box's text to
// `boxFile`, says "ready" and runs until a signal ends it, as the program does.
int RunSigtermChild(const QString& passes, const QString& boxFile) {
    FakeFldigi fldigi;
    WindowHarness harness;
    harness.passesFolder = passes;
    MainWindow* window = FollowTenFramesAndANote(harness, fldigi);
    if (window == nullptr) return 2;
    QFile box(boxFile);
    if (!box.open(QIODevice::WriteOnly)) return 3;
    box.write(Input(window)->toPlainText().toUtf8());
    box.close();
    QuitOnTerminationSignals();
    QTimer::singleShot(0, [] { QTextStream(stdout) << "ready\n" << Qt::flush; });
    return QApplication::exec();
}

}  // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    if (argc == 4 && QByteArray(argv[1]) == "--sigterm-child")
        return RunSigtermChild(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    QTEST_SET_MAIN_SOURCE_PATH
    KeptPassTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "kept_pass_test.moc"
