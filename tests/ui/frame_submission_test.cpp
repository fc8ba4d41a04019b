// Frames to the satellite team: frames heard live without doubt posted to stand-in SiDS servers,
// each once per server, with the exact form; a server down, one that refuses, one that never
// answers, hostile answers (endless, a byte at a time, redirects); frames left waiting at the end
// sent by the next run, once; frames of a recording or a kept copy held back until the operator
// asks, and what the operator is shown first.
#include <sys/resource.h>

#include <QAction>
#include <QDialog>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QUrlQuery>
#include <csignal>

#include "pass/frame_submission.h"
#include "pass/sids_queue.h"
#include "stand_in_sids.h"
#include "window_harness.h"

using namespace kestrin;
using namespace kestrin::ui;
using namespace kestrin::ui::test;

Q_DECLARE_METATYPE(SidsAnswer)

namespace {

const QDateTime FirstTime(QDate(2024, 3, 14), QTime(19, 41, 7, 123), Qt::UTC);

// conf.ini for these servers: JO62qm is 52.5208N 13.3750E.
QByteArray Conf(const QStringList& urls) {
    return "SIDS_URL = " + urls.join(QStringLiteral(", ")).toUtf8() +
           "\nCALLSIGN = QX0QX/P\nLOCATOR = JO62qm\nNORAD = 12345\n";
}

// The form one frame's post carries.
QByteArray Form(const QString& timestamp, const QByteArray& frame) {
    return "noradID=12345&source=QX0QX%2FP&timestamp=" + QUrl::toPercentEncoding(timestamp, "-.") +
           "&frame=" + frame.toHex().toUpper() +
           "&locator=longLat&longitude=13.3750E&latitude=52.5208N";
}

// Quick retries, so that a server coming back is seen within the test.
void QuickRetries(MainWindow* window,
                  std::chrono::milliseconds timeLimit = std::chrono::seconds(20)) {
    window->submission()->setTiming({timeLimit, std::chrono::milliseconds(50),
                                     std::chrono::milliseconds(200), std::chrono::milliseconds(0)});
}

// Lines heard live, as fldigi or the sound card adds them.
void Receive(MainWindow* window, const QStringList& lines, int secondsApart = 1) {
    QList<ReceivedLine> received;
    for (qsizetype i = 0; i < lines.size(); ++i)
        received.append(
            {lines[i], FirstTime.addSecs(secondsApart * i), true, QStringLiteral("fldigi")});
    Model(window)->AppendLines(received);
}

QString Status(const MainWindow* window) {
    return StatusLine(window)->text();
}

// The folder an earlier run left in the passes folder.
QString EarlierRun(const WindowHarness& harness) {
    const QString run = QDir(harness.passesFolder).filePath(QStringLiteral("2024-03-14T19-00-00Z"));
    QDir().mkpath(run);
    return run;
}

QByteArray Bytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace

class FrameSubmissionTest : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase() {
        tls_ = TestCertificate::Make(certificates_.path());
        if (tls_) TrustCertificate(*tls_);
        elsewhere_ = std::make_unique<StandInSids>();
    }

    // Over HTTP and HTTPS at once: each frame line with a time and without doubt, once to each
    // server; doubtful frames, typed and pasted ones, and lines that are no frame never.
    void sendsEachReceivedFrameOncePerServer() {
        if (!tls_) QSKIP("openssl is needed to make the test certificate");
        StandInSids plain;
        StandInSids secure(tls_);
        WindowHarness harness;
        harness.write(QStringLiteral("conf.ini"), Conf({plain.url(), secure.url()}));
        MainWindow* window = harness.start();
        QVERIFY(window);
        QuickRetries(window);
        QAction* send = window->findChild<QAction*>(QStringLiteral("MnuSendFrames"));
        QVERIFY(send->isEnabled() && send->isChecked());

        Paste(window, QStringLiteral("S1 11 22 33 44\n"));
        Receive(window, {QStringLiteral("s1 5a 8c 8b 8d"), QStringLiteral("S2 8A 4O 41 0C"),
                         QStringLiteral("VVV DE QX0QX"), QStringLiteral("S2 8A 40 41 0C")});
        const QList<QByteArray> expected{Form("2024-03-14T19:41:07.123Z", "S15A8C8B8D"),
                                         Form("2024-03-14T19:41:10.123Z", "S28A40410C")};
        for (StandInSids* server : {&plain, &secure}) {
            QTRY_COMPARE(server->bodies(), expected);
            for (const SidsRequest& request : server->requests) {
                QCOMPARE(request.method, QByteArray("POST"));
                QCOMPARE(request.path, QByteArray("/api/telemetry/"));
                QCOMPARE(request.contentType, QByteArray("application/x-www-form-urlencoded"));
            }
        }
        QTRY_VERIFY2(Status(window).endsWith(QStringLiteral(" · 4 sent")),
                     qPrintable(Status(window)));

        // Decoded again and again, nothing goes twice; typed frames never go.
        Input(window)->moveCursor(QTextCursor::End);
        QTest::keyClick(Input(window), Qt::Key_Return);
        QTest::keyClicks(Input(window), QStringLiteral("S1 01 02 03 04"));
        // The same frame with the same time, as a kept copy reopened brings it back.
        Model(window)->AppendLines({{QStringLiteral("S2 8A 40 41 0C"), FirstTime.addSecs(3)}});
        window->submission()->QueueNewFrames();
        QCOMPARE(window->submission()->QueuedForms(),
                 QStringLiteral("No frames are waiting to be sent."));
        QCOMPARE(plain.requests.size(), 2);
        QCOMPARE(secure.requests.size(), 2);

        // Switched off, nothing more goes; switched on, what came meanwhile does.
        send->setChecked(false);
        Receive(window, {QStringLiteral("S1 01 02 03 05")});
        window->submission()->QueueNewFrames();
        QCOMPARE(window->submission()->QueuedForms(),
                 QStringLiteral("No frames are waiting to be sent."));
        send->setChecked(true);
        QTRY_COMPARE(plain.requests.size(), 3);
        QTRY_COMPARE(secure.requests.size(), 3);
    }

    void downThenBack() {
        StandInSids server;
        server.answers = {{503, "busy"}, {502, {}}};
        WindowHarness harness;
        harness.write(QStringLiteral("conf.ini"), Conf({server.url()}));
        MainWindow* window = harness.start();
        QVERIFY(window);
        QuickRetries(window);
        QStringList told;
        QObject::connect(window->submission(), &FrameSubmission::statusTextChanged, window,
                         [&] { told << window->submission()->statusText(); });
        Receive(window, {QStringLiteral("S1 5A 8C 8B 8D")});
        QTRY_COMPARE(server.requests.size(), 3);
        QTRY_VERIFY2(Status(window).endsWith(QStringLiteral(" · 1 sent")),
                     qPrintable(Status(window)));
        const QByteArray form = Form("2024-03-14T19:41:07.123Z", "S15A8C8B8D");
        QCOMPARE(server.bodies(), (QList<QByteArray>{form, form, form}));
        // What the operator was told while the server was down.
        QVERIFY2(told.contains(QStringLiteral("1 waiting (server answers 503)")),
                 qPrintable(told.join(" | ")));
        QVERIFY2(told.contains(QStringLiteral("1 waiting (server answers 502)")),
                 qPrintable(told.join(" | ")));
    }

    // A 4xx answer ends that frame: its reason is shown and it is not asked again.
    void refusalShown() {
        StandInSids server;
        server.answers = {{400, "frame\tnot wanted\n"}};
        WindowHarness harness;
        harness.write(QStringLiteral("conf.ini"), Conf({server.url()}));
        MainWindow* window = harness.start();
        QVERIFY(window);
        QuickRetries(window);
        Receive(window, {QStringLiteral("S1 5A 8C 8B 8D"), QStringLiteral("S1 5A 8C 8B 8E")});
        QTRY_VERIFY2(Status(window).endsWith(QStringLiteral(
                         " · 1 sent · server refused S15A8C8B8D (400 frame not wanted)")),
                     qPrintable(Status(window)));
        QCOMPARE(server.requests.size(), 2);
    }

    // Frames still waiting when the program ends go with the next run, once; the run after that
    // sends nothing.
    void waitingFramesSentByTheNextRun() {
        StandInSids server;
        for (int i = 0; i < 1000; ++i) server.answers.append(SidsAnswer{503, {}});
        WindowHarness harness;
        harness.write(QStringLiteral("conf.ini"), Conf({server.url()}));
        MainWindow* window = harness.start();
        QVERIFY(window);
        QuickRetries(window);
        Receive(window, {QStringLiteral("S1 5A 8C 8B 8D"), QStringLiteral("S2 8A 40 41 0C")});
        QTRY_VERIFY2(Status(window).endsWith(QStringLiteral(" · 2 waiting (server answers 503)")),
                     qPrintable(Status(window)));

        // What would be sent: the form of every queued frame.
        window->findChild<QAction*>(QStringLiteral("MnuShowWhatWouldBeSent"))->trigger();
        auto* dialog = window->findChild<QDialog*>(QStringLiteral("WhatWouldBeSent"));
        QVERIFY(dialog && dialog->isVisible());
        const QString shown = dialog->findChild<QPlainTextEdit*>()->toPlainText();
        QVERIFY2(shown.contains(QStringLiteral(
                     "noradID=12345  source=QX0QX/P  timestamp=2024-03-14T19:41:08.123Z  "
                     "frame=53323841343034313043  locator=longLat  longitude=13.3750E  "
                     "latitude=52.5208N")),
                 qPrintable(shown));
        QVERIFY(shown.startsWith("POST " + server.url()));
        harness.stop();

        server.answers.clear();
        server.requests.clear();
        QVERIFY(harness.start());
        QTRY_COMPARE(server.requests.size(), 2);
        QCOMPARE(server.bodies(),
                 (QList<QByteArray>{Form("2024-03-14T19:41:07.123Z", "S15A8C8B8D"),
                                    Form("2024-03-14T19:41:08.123Z", "S28A40410C")}));
        QTRY_VERIFY(Status(harness.window.get()).endsWith(QStringLiteral("2 sent")));
        harness.stop();

        MainWindow* third = harness.start();
        QVERIFY(third);
        // The kept copy reopened brings its frames back with their times: they went already.
        Receive(third, {QStringLiteral("S1 5A 8C 8B 8D"), QStringLiteral("S2 8A 40 41 0C")});
        third->submission()->QueueNewFrames();
        QCOMPARE(third->submission()->QueuedForms(),
                 QStringLiteral("No frames are waiting to be sent."));
        QCOMPARE(server.requests.size(), 2);
    }

    // A server that takes the request and never answers holds nothing up: the operator goes on
    // typing, and once the time limit passes the status line says so.
    void serverThatNeverAnswers() {
        StandInSids server;
        server.silent = true;
        WindowHarness harness;
        harness.write(QStringLiteral("conf.ini"), Conf({server.url()}));
        MainWindow* window = harness.startActive();
        QVERIFY(window);
        // No second try within the test: the one request stays the server's only one.
        window->submission()->setTiming({std::chrono::milliseconds(3000), std::chrono::hours(1),
                                         std::chrono::hours(1), std::chrono::milliseconds(0)});
        Receive(window, {QStringLiteral("S1 5A 8C 8B 8D")});
        QTRY_COMPARE(server.requests.size(), 1);
        Input(window)->moveCursor(QTextCursor::End);
        QTest::keyClick(Input(window), Qt::Key_Return);
        QTest::keyClicks(Input(window), QStringLiteral("S2 8A 40 41 0C"));
        QVERIFY2(Status(window).contains(QStringLiteral("1 S1 · 1 S2 frames")),
                 qPrintable(Status(window)));
        QCOMPARE(server.requests.size(), 1);  // still unanswered
        QTRY_VERIFY2(
            Status(window).endsWith(QStringLiteral(" · 1 waiting (server does not answer)")),
            qPrintable(Status(window)));
    }

    // An answer that never ends, one that comes a byte at a time, and a redirect never mark the
    // frame sent: the status line names what happened, the redirect's target gets nothing, and
    // the frame goes once the server answers properly.
    void hostileAnswersTakeNoFrame_data() {
        QTest::addColumn<SidsAnswer>("answer");
        QTest::addColumn<QString>("said");
        const QByteArray elsewhere = elsewhere_->url().toUtf8();
        QTest::newRow("endless") << SidsAnswer{200, {}, {}, SidsAnswer::Pace::Endless}
                                 << QStringLiteral(
                                        "1 waiting (server: an answer longer than 64 KiB)");
        QTest::newRow("a byte at a time")
            << SidsAnswer{200, {}, {}, SidsAnswer::Pace::Trickle}
            << QStringLiteral("1 waiting (server: no whole answer within 2 s)");
        for (const int status : {302, 307}) {
            QTest::addRow("%d", status)
                << SidsAnswer{status, "moved", elsewhere}
                << QStringLiteral(
                       "1 waiting (server answers %1, a redirect to %2, which is not "
                       "followed)")
                       .arg(status)
                       .arg(elsewhere_->url());
        }
    }

    void hostileAnswersTakeNoFrame() {
        QFETCH(SidsAnswer, answer);
        QFETCH(QString, said);
        StandInSids server;
        server.answers = {answer};
        elsewhere_->requests.clear();
        WindowHarness harness;
        harness.write(QStringLiteral("conf.ini"), Conf({server.url()}));
        MainWindow* window = harness.start();
        QVERIFY(window);
        QuickRetries(window, std::chrono::seconds(2));
        QStringList told;
        QObject::connect(window->submission(), &FrameSubmission::statusTextChanged, window,
                         [&] { told << window->submission()->statusText(); });
        Receive(window, {QStringLiteral("S1 5A 8C 8B 8D")});
        QTRY_VERIFY2(told.contains(said), qPrintable(told.join(" | ")));
        QTRY_VERIFY2(Status(window).endsWith(QStringLiteral(" · 1 sent")),
                     qPrintable(Status(window)));
        // Sent once more after the hostile answer: that one did not count.
        QCOMPARE(server.requests.size(), 2);
        QVERIFY(elsewhere_->requests.isEmpty());
    }

    // One server written several ways in SIDS_URL gets each frame once.
    void sameServerTwiceIsOne() {
        StandInSids server;
        WindowHarness harness;
        QString shouted = server.url();
        shouted.replace(QStringLiteral("http://"), QStringLiteral("HTTP://"));
        harness.write(QStringLiteral("conf.ini"),
                      Conf({server.url(), server.url() + QLatin1Char(' '), shouted}));
        MainWindow* window = harness.start();
        QVERIFY(window);
        QuickRetries(window);
        Receive(window, {QStringLiteral("S1 5A 8C 8B 8D"), QStringLiteral("S2 8A 40 41 0C")});
        QTRY_VERIFY2(Status(window).endsWith(QStringLiteral(" · 2 sent")),
                     qPrintable(Status(window)));
        QCOMPARE(window->submission()->QueuedForms(),
                 QStringLiteral("No frames are waiting to be sent."));
        QCOMPARE(server.requests.size(), 2);
    }

    // Two windows on one passes folder: only the first sends what an earlier run left waiting;
    // the second says so, queues its own frames, and sends them once the first has ended.
    void oneWindowSendsFromAFolder() {
        StandInSids server;
        WindowHarness first;
        WindowHarness second;
        second.passesFolder = first.passesFolder;
        for (const WindowHarness* harness : {&first, &second})
            harness->write(QStringLiteral("conf.ini"), Conf({server.url()}));
        const QueuedFrame left{QStringLiteral("2024-03-14T19:40:00.000Z"),
                               QStringLiteral("S15A8C8B8D"), QString()};
        QVERIFY(!AppendQueueLine(QDir(EarlierRun(first)).filePath(QueueFileName(server.url())),
                                 server.url(), QStringLiteral("queued"), left));

        QVERIFY(first.start());
        MainWindow* later = second.start();
        QVERIFY(later);
        later->submission()->setTiming({std::chrono::seconds(20), std::chrono::milliseconds(50),
                                        std::chrono::milliseconds(200),
                                        std::chrono::milliseconds(0),
                                        std::chrono::milliseconds(50)});
        QTRY_COMPARE(server.requests.size(), 1);
        QVERIFY2(Status(later).contains(QStringLiteral("another window sends the frames of ")),
                 qPrintable(Status(later)));
        Receive(later, {QStringLiteral("S2 8A 40 41 0C")});
        later->submission()->QueueNewFrames();
        QVERIFY2(Status(later).endsWith(QStringLiteral(" · 1 waiting")), qPrintable(Status(later)));

        first.stop();
        QTRY_VERIFY2(Status(later).endsWith(QStringLiteral(" · 1 sent")),
                     qPrintable(Status(later)));
        QVERIFY(!Status(later).contains(QStringLiteral("another window")));
        QCOMPARE(server.bodies(),
                 (QList<QByteArray>{Form("2024-03-14T19:40:00.000Z", "S15A8C8B8D"),
                                    Form("2024-03-14T19:41:07.123Z", "S28A40410C")}));
    }

    // A queue file holds what earlier versions wrote (no checksums) and what disks and people
    // make of it: only whole lines with a valid frame and time are taken, the others are
    // counted once, and the line cut short stays apart from the mark written after it.
    void onlyWholeValidQueueLinesTaken() {
        StandInSids server;
        WindowHarness harness;
        harness.write(QStringLiteral("conf.ini"), Conf({server.url()}));
        const QString earlier = QDir(EarlierRun(harness)).filePath(QueueFileName(server.url()));
        QFile file(earlier);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("url\t" + server.url().toUtf8() + "\n" +
                   "queued\t2024-03-14T19:40:00.000Z\tS15A8C8B8D\n"  // taken
                   "HELLO WORLD\n"
                   "queued\t2024-03-14T19:40:01.000Z\tS1 5A 8C 8B 8D ?\n"  // not normalised
                   "queued\t2024-03-14T19:40:02.000Z\tS1ZZZZZZZZ\n"
                   "queued\t2024-02-30T19:40:03.000Z\tS15A8C8B8D\n"         // no such day
                   "queued\t2024-03-14T19:40:04.000Z\tS25A8C8B8D\t=0000\n"  // wrong checksum
                   "queued\t2024-03-14T19:40:05.000Z\tS25A8C8B8E\n"         // taken
                   "queued\t2024-03-14T19:4");                              // the disk was full
        file.close();
        MainWindow* window = harness.start();
        QVERIFY(window);
        QTRY_VERIFY2(Status(window).endsWith(QStringLiteral(
                         "6 lines of the queue files skipped: cut short or not a frame · 2 sent")),
                     qPrintable(Status(window)));
        QCOMPARE(server.bodies(),
                 (QList<QByteArray>{Form("2024-03-14T19:40:00.000Z", "S15A8C8B8D"),
                                    Form("2024-03-14T19:40:05.000Z", "S25A8C8B8E")}));
        harness.stop();

        // The marks went on lines of their own: the next run finds both frames sent.
        window = harness.start();
        QVERIFY(window);
        QCOMPARE(window->submission()->QueuedForms(),
                 QStringLiteral("No frames are waiting to be sent."));
        QCOMPARE(window->submission()->statusText(),
                 QStringLiteral("6 lines of the queue files skipped: cut short or not a frame"));
    }

    // A disk that fills during a write leaves part of a line; the lines written after it stay
    // whole and are taken, the part is skipped.
    void fullDiskLeavesNoMadeUpFrame() {
        QTemporaryDir folder;
        const QString path = QDir(folder.path()).filePath(QStringLiteral("sids-test.queue"));
        const QString url = QStringLiteral("http://127.0.0.1:9/");
        const QueuedFrame before{QStringLiteral("2024-03-14T19:40:00.000Z"),
                                 QStringLiteral("S15A8C8B8D"), path};
        const QueuedFrame cut{QStringLiteral("2024-03-14T19:40:01.000Z"),
                              QStringLiteral("S15A8C8B8E"), path};
        const QueuedFrame after{QStringLiteral("2024-03-14T19:40:02.000Z"),
                                QStringLiteral("S15A8C8B8F"), path};
        QVERIFY(!AppendQueueLine(path, url, QStringLiteral("queued"), before));
        // A file size limit stands in for the full disk: writes beyond it fail.
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit{};
        QCOMPARE(getrlimit(RLIMIT_FSIZE, &limit), 0);
        const rlimit full{static_cast<rlim_t>(QFileInfo(path).size() + 20), limit.rlim_max};
        QCOMPARE(setrlimit(RLIMIT_FSIZE, &full), 0);
        const std::optional<QString> failed =
            AppendQueueLine(path, url, QStringLiteral("queued"), cut);
        QCOMPARE(setrlimit(RLIMIT_FSIZE, &limit), 0);
        QVERIFY(failed);
        QVERIFY(!Bytes(path).endsWith('\n'));
        QVERIFY(!AppendQueueLine(path, url, QStringLiteral("queued"), after));

        const QueueFile queue = ReadQueueFile(path);
        QCOMPARE(queue.url, url);
        QCOMPARE(queue.skipped, 1);
        QCOMPARE(queue.waiting.size(), 2);
        QCOMPARE(queue.waiting[0].key(), before.key());
        QCOMPARE(queue.waiting[1].key(), after.key());
    }

    // A queue file far beyond any pass is read a line at a time and taken up to a limit; the
    // lines past it are counted, and a mark past it still counts for a frame taken.
    void aHugeQueueIsTakenUpToALimit() {
        QTemporaryDir folder;
        const QString path = QDir(folder.path()).filePath(QStringLiteral("sids-test.queue"));
        const QDateTime first(QDate(2024, 3, 14), QTime(19, 0), Qt::UTC);
        QByteArray lines = "url\thttp://127.0.0.1:9/\n";
        auto line = [&](const char* state, qsizetype i) {
            lines += state + QByteArray("\t") +
                     first.addMSecs(i).toString(Qt::ISODateWithMs).toLatin1() + "\tS1" +
                     QByteArray::number(i, 16).toUpper().rightJustified(8, '0') + '\n';
        };
        for (qsizetype i = 0; i < QueueFramesTaken + 5; ++i) line("queued", i);
        line("sent", 0);
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(lines);
        file.close();

        const QueueFile queue = ReadQueueFile(path);
        QCOMPARE(queue.known.size(), QueueFramesTaken);
        QCOMPARE(queue.waiting.size(), QueueFramesTaken - 1);
        QCOMPARE(queue.waiting.first().frame, QStringLiteral("S100000001"));
        QCOMPARE(queue.skipped, 5);
    }

    // A queue file that is a link is neither read nor written through: an earlier run's frames
    // outside the folder are not sent, and the file the link names is left as it was.
    void linkedQueueFileNotFollowed() {
        StandInSids server;
        WindowHarness harness;
        harness.write(QStringLiteral("conf.ini"), Conf({server.url()}));
        const QString outside = QDir(harness.root.path()).filePath(QStringLiteral("outside"));
        const QueuedFrame planted{QStringLiteral("2024-03-14T19:40:00.000Z"),
                                  QStringLiteral("S15A8C8B8D"), QString()};
        QVERIFY(!AppendQueueLine(outside, server.url(), QStringLiteral("queued"), planted));
        const QByteArray was = Bytes(outside);
        const QString link = QDir(EarlierRun(harness)).filePath(QueueFileName(server.url()));
        QVERIFY(QFile::link(outside, link));
        QVERIFY(AppendQueueLine(link, server.url(), QStringLiteral("sent"), planted));
        QCOMPARE(ReadQueueFile(link).url, QString());

        MainWindow* window = harness.start();
        QVERIFY(window);
        Receive(window, {QStringLiteral("S2 8A 40 41 0C")});
        QTRY_VERIFY2(Status(window).endsWith(QStringLiteral(" · 1 sent")),
                     qPrintable(Status(window)));
        QCOMPARE(server.bodies(),
                 QList<QByteArray>{Form("2024-03-14T19:41:07.123Z", "S28A40410C")});
        QCOMPARE(Bytes(outside), was);
    }

    // A recording's frames, and an opened kept copy's, are not what this station hears now:
    // nothing of them goes until the operator asks, and the dialog shows the satellite, the
    // frames and their times, and warns of a recording from long ago that names another
    // station. Frames heard live meanwhile go as always.
    void recordedFramesGoOnlyWhenAsked() {
        StandInSids server;
        WindowHarness harness;
        harness.write(QStringLiteral("conf.ini"), Conf({server.url()}));
        MainWindow* window = harness.start();
        QVERIFY(window);
        QuickRetries(window);
        const QString recording = QStringLiteral("satnogs_9384310_QX1ABC_2024-03-14T19-41-05.ogg");
        Model(window)->AppendLines(
            {{QStringLiteral("VVV DE QX1ABC"), QDateTime(), false, recording},
             {QStringLiteral("S1 5A 8C 8B 8D"), FirstTime, false, recording},
             {QStringLiteral("S2 8A 40 41 0C ?"), FirstTime.addSecs(9), false, recording},
             {QStringLiteral("S2 8A 40 41 0D"), FirstTime.addSecs(18), false, recording}});
        Receive(window, {QStringLiteral("S1 5B 8C 8B 8E")}, 0);
        QTRY_COMPARE(server.requests.size(), 1);
        QTRY_VERIFY2(
            Status(window).endsWith(QStringLiteral("1 sent · 2 not heard live, held back")),
            qPrintable(Status(window)));
        QCOMPARE(server.bodies(),
                 QList<QByteArray>{Form("2024-03-14T19:41:07.123Z", "S15B8C8B8E")});

        // Asked, the operator sees first what would go, and may say no.
        window->findChild<QAction*>(QStringLiteral("MnuSendTheseFrames"))->trigger();
        auto* dialog = window->findChild<QDialog*>(QStringLiteral("SendTheseFrames"));
        QVERIFY(dialog && dialog->isVisible());
        const QString summary =
            dialog->findChild<QLabel*>(QStringLiteral("SendTheseSummary"))->text();
        QVERIFY2(summary.contains(QStringLiteral("NORAD 12345")) &&
                     summary.contains(QStringLiteral("2 frames, received from "
                                                     "2024-03-14T19:41:07.123Z to "
                                                     "2024-03-14T19:41:25.123Z")) &&
                     summary.contains(recording),
                 qPrintable(summary));
        const QString warnings =
            dialog->findChild<QLabel*>(QStringLiteral("SendTheseWarnings"))->text();
        QVERIFY2(warnings.contains(QStringLiteral("more than a day ago")), qPrintable(warnings));
        QVERIFY2(warnings.contains(QStringLiteral("another callsign than yours (QX0QX/P): QX1ABC")),
                 qPrintable(warnings));
        QCOMPARE(dialog->findChild<QPlainTextEdit*>(QStringLiteral("SendTheseList"))->toPlainText(),
                 QStringLiteral("2024-03-14T19:41:07.123Z  S15A8C8B8D  %1\n"
                                "2024-03-14T19:41:25.123Z  S28A40410D  %1")
                     .arg(recording));
        const QPointer<QDialog> refused = dialog;
        dialog->reject();
        QTRY_VERIFY(!refused);
        window->submission()->QueueNewFrames();
        QCOMPARE(server.requests.size(), 1);

        window->findChild<QAction*>(QStringLiteral("MnuSendTheseFrames"))->trigger();
        dialog = window->findChild<QDialog*>(QStringLiteral("SendTheseFrames"));
        QVERIFY(dialog && dialog->isVisible());
        dialog->findChild<QPushButton*>(QStringLiteral("SendTheseFramesButton"))->click();
        QTRY_COMPARE(server.requests.size(), 3);
        QCOMPARE(server.bodies().mid(1),
                 (QList<QByteArray>{Form("2024-03-14T19:41:07.123Z", "S15A8C8B8D"),
                                    Form("2024-03-14T19:41:25.123Z", "S28A40410D")}));
        QTRY_VERIFY2(Status(window).endsWith(QStringLiteral(" · 3 sent")),
                     qPrintable(Status(window)));
    }

    // A kept copy opened brings its times back, but none of its frames goes by itself.
    void openedKeptCopyIsNotSent() {
        StandInSids server;
        WindowHarness harness;
        harness.write(QStringLiteral("conf.ini"), Conf({server.url()}));
        const QString folder = QDir(harness.root.path()).filePath(QStringLiteral("old"));
        QVERIFY(QDir().mkpath(folder));
        QFile copy(QDir(folder).filePath(QStringLiteral("copy.txt")));
        QVERIFY(copy.open(QIODevice::WriteOnly));
        copy.write("S1 5A 8C 8B 8D\n");
        copy.close();
        QFile frames(QDir(folder).filePath(QStringLiteral("frames.csv")));
        QVERIFY(frames.open(QIODevice::WriteOnly));
        frames.write("line,kind,received_utc\r\n1,S1,2024-03-14T19:41:07.123Z\r\n");
        frames.close();
        harness.openPath = copy.fileName();
        MainWindow* window = harness.start();
        QVERIFY(window);
        QuickRetries(window);
        window->OpenKeptCopy();
        QCOMPARE(Model(window)->Received({0, 0}), FirstTime);
        window->submission()->QueueNewFrames();
        QTRY_VERIFY2(Status(window).endsWith(QStringLiteral("1 not heard live, held back")),
                     qPrintable(Status(window)));
        QVERIFY(server.requests.isEmpty());
    }

    // The sending state changes on the status line as it happens, beside a report that holds
    // it, and the window of what would be sent follows what is waiting.
    void sendingStateShownAsItChanges() {
        StandInSids server;
        server.answers = {{503, {}}};
        WindowHarness harness;
        harness.write(QStringLiteral("conf.ini"), Conf({server.url()}));
        harness.savePath = harness.path(QStringLiteral("copy.txt"));
        MainWindow* window = harness.start();
        QVERIFY(window);
        // A pause long enough to see the server's trouble before the next try.
        window->submission()->setTiming({std::chrono::seconds(20), std::chrono::seconds(2),
                                         std::chrono::seconds(2), std::chrono::milliseconds(0)});
        window->findChild<QAction*>(QStringLiteral("MnuShowWhatWouldBeSent"))->trigger();
        auto* shown = window->findChild<QPlainTextEdit*>(QStringLiteral("WhatWouldBeSentText"));
        QVERIFY(shown);
        Receive(window, {QStringLiteral("S1 5A 8C 8B 8D")});
        window->SaveCopyAs();
        const QString saved = QDir::toNativeSeparators(harness.savePath) + QStringLiteral(" saved");
        QTRY_COMPARE(Status(window), saved + QStringLiteral(" · 1 waiting (server answers 503)"));
        QVERIFY(shown->toPlainText().startsWith("POST " + server.url()));
        QTRY_COMPARE(Status(window), saved + QStringLiteral(" · 1 sent"));
        QCOMPARE(shown->toPlainText(), QStringLiteral("No frames are waiting to be sent."));
    }

    // A key missing or malformed is said once, with what to write; nothing is sent.
    void confProblemsSaid_data() {
        QTest::addColumn<QByteArray>("conf");
        QTest::addColumn<QString>("said");
        QTest::newRow("no NORAD")
            << QByteArray("SIDS_URL=http://127.0.0.1:9/\nCALLSIGN=QX0QX\nLOCATOR=JO62\n")
            << QStringLiteral(
                   "conf.ini: NORAD is missing; write NORAD = the "
                   "satellite's catalogue number, such as 12345");
        QTest::newRow("bad locator")
            << QByteArray("SIDS_URL=http://127.0.0.1:9/\nCALLSIGN=QX0QX\nLOCATOR=JO62qz\nNORAD=1\n")
            << QStringLiteral(
                   "conf.ini: LOCATOR \"JO62qz\" is no Maidenhead locator; write LOCATOR = "
                   "two to eight characters, such as JO62qm");
        const QString urlRemedy = QStringLiteral(
            "write SIDS_URL = the server's address, such as https://db.example.org/api/telemetry/");
        QTest::newRow("no server")
            << QByteArray("SIDS_URL=http://\nCALLSIGN=QX0QX\nLOCATOR=JO62\nNORAD=1\n")
            << QStringLiteral("conf.ini: SIDS_URL \"http://\" names no server; ") + urlRemedy;
        // Said without the password: it would be kept in every queue file.
        QTest::newRow("password")
            << QByteArray(
                   "SIDS_URL=https://me:pw@db.example/t\nCALLSIGN=QX0QX\nLOCATOR=JO62\n"
                   "NORAD=1\n")
            << QStringLiteral(
                   "conf.ini: SIDS_URL \"https://db.example/t\" holds a user or password, which "
                   "every queue file would keep; ") +
                   urlRemedy;
        QTest::newRow("not set up") << QByteArray("LOCATOR=JO62\n") << QString();
    }

    void confProblemsSaid() {
        QFETCH(QByteArray, conf);
        QFETCH(QString, said);
        WindowHarness harness;
        harness.write(QStringLiteral("conf.ini"), conf);
        MainWindow* window = harness.start();
        QVERIFY(window);
        Receive(window, {QStringLiteral("S1 5A 8C 8B 8D")});
        window->submission()->QueueNewFrames();
        QCOMPARE(window->submission()->statusText(), said);
        QCOMPARE(Status(window).count(QStringLiteral("conf.ini")), said.isEmpty() ? 0 : 1);
        QVERIFY(!window->findChild<QAction*>(QStringLiteral("MnuSendFrames"))->isEnabled());
    }

  private:
    QTemporaryDir certificates_;
    std::optional<TestCertificate> tls_;
    std::unique_ptr<StandInSids> elsewhere_;  // where redirects point
};

QTEST_MAIN(FrameSubmissionTest)
#include "frame_submission_test.moc"
