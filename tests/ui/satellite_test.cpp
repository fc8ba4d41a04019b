// The satellite of the pass: chosen in the box's menu, said on the status line, sent with each
// frame as its catalogue number, kept with the pass and chosen again when the kept copy is
// opened; frames queued under one number keep it when another satellite is chosen, in the queue
// files too, whose lines from before the numbers go under the number set up now.
#include <QAction>
#include <QContextMenuEvent>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QUrlQuery>

#include "pass/frame_submission.h"
#include "pass/kept_pass.h"
#include "pass/sids_queue.h"
#include "stand_in_sids.h"
#include "window_harness.h"

using namespace kestrin;
using namespace kestrin::ui;
using namespace kestrin::ui::test;

namespace {

const QDateTime FirstTime(QDate(2024, 3, 14), QTime(19, 41, 7, 123), Qt::UTC);

QByteArray Conf(const QString& url, const QByteArray& numbers) {
    return "SIDS_URL = " + url.toUtf8() + "\nCALLSIGN = QX0QX\nLOCATOR = JO62qm\n" + numbers;
}

const QByteArray BothNumbers = "NORAD_KESTRIN2 = 11111\nNORAD_KESTRIN3 = 22222\n";

void Receive(MainWindow* window, const QString& line, int second) {
    Model(window)->AppendLines({{line, FirstTime.addSecs(second), true, QStringLiteral("fldigi")}});
}

QAction* Entry(const MainWindow* window, int satellite) {
    auto* entry =
        window->findChild<QAction*>(satellite == 2 ? QStringLiteral("MnuSatelliteKestrin2")
                                                   : QStringLiteral("MnuSatelliteKestrin3"));
    if (entry == nullptr) qFatal("no satellite entry %d", satellite);
    return entry;
}

// The catalogue number of each post, in order.
QStringList Norads(const StandInSids& server) {
    QStringList norads;
    for (const SidsRequest& request : server.requests)
        norads << QUrlQuery(QString::fromLatin1(request.body))
                      .queryItemValue(QStringLiteral("noradID"));
    return norads;
}

QString Status(const MainWindow* window) {
    return StatusLine(window)->text();
}

// The folders the passes folder holds, oldest first.
QStringList PassFolders(const WindowHarness& harness) {
    return QDir(harness.passesFolder).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
}

}  // namespace

class SatelliteTest : public QObject {
    Q_OBJECT

  private slots:
    // In the box's context menu, a submenu of two checkable entries of which at most one is
    // checked; the menu bar keeps File and Info alone.
    void chosenInTheBoxsMenu() {
        WindowHarness harness;
        MainWindow* window = harness.start();
        QVERIFY(window);
        QWidget* viewport = Input(window)->viewport();
        QContextMenuEvent click(QContextMenuEvent::Mouse, QPoint(20, 20),
                                viewport->mapToGlobal(QPoint(20, 20)));
        QApplication::sendEvent(viewport, &click);
        QMenu* menu = nullptr;
        QTRY_VERIFY((menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())));
        auto* satellite = window->findChild<QAction*>(QStringLiteral("MnuSatellite"));
        QVERIFY(satellite && menu->actions().contains(satellite));
        QCOMPARE(satellite->text(), QStringLiteral("Satellite"));
        QVERIFY(satellite->menu());
        QCOMPARE(satellite->menu()->actions(),
                 (QList<QAction*>{Entry(window, 2), Entry(window, 3)}));
        menu->close();
        QCOMPARE(window->menuBar()->actions().size(), 2);

        for (const int choice : {2, 3, 2}) {
            Entry(window, choice)->trigger();
            QCOMPARE(window->pass().satellite(), choice);
            QCOMPARE(Entry(window, 2)->isChecked(), choice == 2);
            QCOMPARE(Entry(window, 3)->isChecked(), choice == 3);
        }
        // The pass's own choice shows in the menu too.
        window->pass().SetSatellite(3);
        QVERIFY(Entry(window, 3)->isChecked() && !Entry(window, 2)->isChecked());
        QCOMPARE(Status(window), QStringLiteral("Kestrin-3"));
    }

    // Which number goes, by conf.ini's keys and the operator's choice; with none that can, the
    // status line says why nothing is sent.
    void numberSent_data() {
        QTest::addColumn<QByteArray>("numbers");
        QTest::addColumn<int>("choice");
        QTest::addColumn<QString>("norad");
        QTest::addColumn<QString>("said");
        const QString choose = QStringLiteral(
            "Nothing is sent: choose the satellite in the box's menu (Satellite); two NORAD "
            "numbers are set");
        QTest::newRow("two, none chosen") << BothNumbers << 0 << QString() << choose;
        QTest::newRow("two, Kestrin-2") << BothNumbers << 2 << "11111"
                                        << "Kestrin-2";
        QTest::newRow("two, Kestrin-3") << BothNumbers << 3 << "22222"
                                        << "Kestrin-3";
        QTest::newRow("one for both, Kestrin-3") << QByteArray("NORAD = 12345\n") << 3 << "12345"
                                                 << "Kestrin-3";
        QTest::newRow("Kestrin-3's alone, none chosen")
            << QByteArray("NORAD_KESTRIN3 = 22222\n") << 0 << "22222" << QString();
        QTest::newRow("Kestrin-3's alone, Kestrin-2")
            << QByteArray("NORAD_KESTRIN3 = 22222\n") << 2 << QString()
            << "conf.ini: NORAD_KESTRIN2 is missing; write NORAD_KESTRIN2 = the satellite's "
               "catalogue number, such as 12345";
    }

    void numberSent() {
        QFETCH(QByteArray, numbers);
        QFETCH(int, choice);
        QFETCH(QString, norad);
        QFETCH(QString, said);
        StandInSids server;
        WindowHarness harness;
        harness.write(QStringLiteral("conf.ini"), Conf(server.url(), numbers));
        MainWindow* window = harness.start();
        QVERIFY(window);
        QVERIFY(!Entry(window, 2)->isChecked() && !Entry(window, 3)->isChecked());
        if (choice != 0) Entry(window, choice)->trigger();
        QCOMPARE(window->pass().satellite(), choice);
        QCOMPARE(Entry(window, 2)->isChecked(), choice == 2);
        QCOMPARE(Entry(window, 3)->isChecked(), choice == 3);

        Receive(window, QStringLiteral("S1 5A 8C 8B 8D"), 0);
        window->submission()->QueueNewFrames();
        auto* send = window->findChild<QAction*>(QStringLiteral("MnuSendFrames"));
        QCOMPARE(send->isEnabled(), !norad.isEmpty());
        if (norad.isEmpty()) {
            QCOMPARE(window->submission()->QueuedForms(),
                     QStringLiteral("No frames are waiting to be sent."));
        } else {
            QTRY_COMPARE(Norads(server), QStringList{norad});
        }
        if (!said.isEmpty())
            QTRY_VERIFY2(Status(window).contains(QStringLiteral(" · ") + said),
                         qPrintable(Status(window)));
        QVERIFY(server.requests.isEmpty() == norad.isEmpty());
    }

    // Chosen once frames were seen, they go then; chosen again while one waits, that one keeps
    // its number and the next goes under the new one.
    void choiceNeverRelabelsQueuedFrames() {
        StandInSids server;
        server.answers = {{503, {}}};
        WindowHarness harness;
        harness.write(QStringLiteral("conf.ini"), Conf(server.url(), BothNumbers));
        MainWindow* window = harness.start();
        QVERIFY(window);
        window->submission()->setTiming({std::chrono::seconds(20), std::chrono::seconds(1),
                                         std::chrono::seconds(1), std::chrono::milliseconds(0)});
        Receive(window, QStringLiteral("S1 5A 8C 8B 8D"), 0);
        window->submission()->QueueNewFrames();
        QVERIFY(server.requests.isEmpty());

        Entry(window, 3)->trigger();
        QTRY_VERIFY2(
            Status(window).endsWith(QStringLiteral("Kestrin-3 · 1 waiting (server answers 503)")),
            qPrintable(Status(window)));
        Entry(window, 2)->trigger();
        QVERIFY(!Entry(window, 3)->isChecked());
        Receive(window, QStringLiteral("S2 8A 40 41 0C"), 5);
        window->submission()->QueueNewFrames();
        QVERIFY(window->submission()->QueuedForms().contains(QStringLiteral("noradID=22222")));
        QTRY_COMPARE(Norads(server), (QStringList{"22222", "22222", "11111"}));
        QTRY_VERIFY2(Status(window).endsWith(QStringLiteral("Kestrin-2 · 2 sent")),
                     qPrintable(Status(window)));
    }

    // Each line of the queue file names its number; a line of an earlier version names none
    // and its frame goes under the number set up now; a damaged number takes no frame.
    void queueLinesKeepTheirNumber() {
        StandInSids server;
        WindowHarness harness;
        harness.write(QStringLiteral("conf.ini"), Conf(server.url(), "NORAD = 12345\n"));
        const QString run =
            QDir(harness.passesFolder).filePath(QStringLiteral("2024-03-14T19-00-00Z"));
        QVERIFY(QDir().mkpath(run));
        const QString file = QDir(run).filePath(QueueFileName(server.url()));
        const auto queued = [&](const QString& time, const QString& frame, const QString& norad) {
            return AppendQueueLine(file, server.url(), QStringLiteral("queued"),
                                   {time, frame, QString(), norad});
        };
        QVERIFY(!queued(QStringLiteral("2024-03-14T19:40:00.000Z"), QStringLiteral("S15A8C8B8D"),
                        QStringLiteral("22222")));
        QVERIFY(!queued(QStringLiteral("2024-03-14T19:40:01.000Z"), QStringLiteral("S15A8C8B8E"),
                        QString()));
        QVERIFY(!queued(QStringLiteral("2024-03-14T19:40:02.000Z"), QStringLiteral("S15A8C8B8F"),
                        QStringLiteral("12x45")));
        // A refusal of a frame with its number, its reason after it.
        QVERIFY(!queued(QStringLiteral("2024-03-14T19:40:03.000Z"), QStringLiteral("S25A8C8B8D"),
                        QStringLiteral("11111")));
        QVERIFY(!AppendQueueLine(file, server.url(), QStringLiteral("refused"),
                                 {QStringLiteral("2024-03-14T19:40:03.000Z"),
                                  QStringLiteral("S25A8C8B8D"), QString(), QStringLiteral("11111")},
                                 QStringLiteral("400 norad=1 unknown")));
        const QueueFile read = ReadQueueFile(file);
        QCOMPARE(read.skipped, 1);
        QCOMPARE(read.waiting.size(), 2);
        QCOMPARE(read.waiting[0].norad, QStringLiteral("22222"));
        QCOMPARE(read.waiting[1].norad, QString());

        MainWindow* window = harness.start();
        QVERIFY(window);
        QTRY_COMPARE(Norads(server), (QStringList{"22222", "12345"}));
        // The marks carry the number too, and the next run finds both sent.
        harness.stop();
        QVERIFY(ReadQueueFile(file).waiting.isEmpty());
        QFile lines(file);
        QVERIFY(lines.open(QIODevice::ReadOnly));
        QVERIFY(
            lines.readAll().contains("sent\t2024-03-14T19:40:01.000Z\tS15A8C8B8E\tnorad=12345\t"));
    }

    // Kept beside the copy; the copy opened in a later run chooses it again, into the opened
    // copy's own pass, and the kept folder is left as it was.
    void keptWithThePassAndChosenAgain() {
        WindowHarness harness;
        MainWindow* window = harness.start();
        QVERIFY(window);
        Entry(window, 3)->trigger();
        QCOMPARE(Status(window), QStringLiteral("Kestrin-3"));
        Receive(window, QStringLiteral("S1 5A 8C 8B 8D"), 0);
        window->pass().KeepNow();
        const QStringList kept = PassFolders(harness);
        QCOMPARE(kept.size(), 1);
        const QDir folder(QDir(harness.passesFolder).filePath(kept.first()));
        QCOMPARE(ReadKeptSatellite(folder.filePath(QStringLiteral("copy.txt"))), 3);
        QFile satellite(folder.filePath(QStringLiteral("satellite.txt")));
        QVERIFY(satellite.open(QIODevice::ReadOnly));
        QCOMPARE(satellite.readAll(), QByteArray("Kestrin-3\n"));
        harness.stop();

        harness.openPath = folder.filePath(QStringLiteral("copy.txt"));
        window = harness.start();
        QVERIFY(window);
        QCOMPARE(window->pass().satellite(), 0);
        window->OpenKeptCopy();
        QCOMPARE(window->pass().satellite(), 3);
        QVERIFY(Entry(window, 3)->isChecked());
        window->pass().KeepNow();
        const QStringList now = PassFolders(harness);
        QCOMPARE(now.size(), 2);
        for (const QString& name : now)
            QCOMPARE(ReadKeptSatellite(QDir(harness.passesFolder).filePath(name + "/copy.txt")), 3);
        harness.stop();

        // A copy kept without a choice leaves the operator's as it is.
        QVERIFY(satellite.remove());
        window = harness.start();
        QVERIFY(window);
        Entry(window, 2)->trigger();
        window->OpenKeptCopy();
        QCOMPARE(window->pass().satellite(), 2);
    }
};

QTEST_MAIN(SatelliteTest)
#include "satellite_test.moc"
