// kestrin-decode --sids: a recording's frames posted to stand-in SiDS servers over HTTP and
// HTTPS, each stamped with its received time, the recording's start plus the moment its last
// element ended; --dry-run; a server down for a while, one that refuses a frame, one that is not
// there; how many frames went and how many were held back.
#include <QProcess>
#include <QSignalSpy>
#include <QTest>

#include "stand_in_sids.h"
#include "test_paths.h"

using namespace kestrin::ui::test;

namespace {

const QString Recording = QString::fromUtf8(kestrin::test_paths::Ebook2cwFixture());

struct Run {
    int status = -1;
    QByteArray out;
    QByteArray err;
};

// Runs the program while the stand-in servers answer on this thread's event loop.
Run Decode(const QStringList& arguments) {
    QProcess program;
    program.start(QString::fromUtf8(kestrin::test_paths::DecodeProgram()), arguments);
    QSignalSpy finished(&program, &QProcess::finished);
    if (!finished.wait(120000)) return {};
    return {program.exitCode(), program.readAllStandardOutput(), program.readAllStandardError()};
}

QStringList Station(const QString& url) {
    return {"--sids", url,     "--callsign", "QX0QX", "--norad",
            "12345",  "--lat", "-33.8542",   "--lon", "151.2083"};
}

// The three frames of the recording, started at 19:41:05: they begin 10.125, 18.735 and 28.434
// seconds in, and are received when they end, 18.354, 28.065 and 36.129 seconds in, as the
// window stamps them too.
QList<QByteArray> Forms() {
    const char* frames[][2] = {{"2024-03-14T19%3A41%3A23.354Z", "53313541384338423844"},
                               {"2024-03-14T19%3A41%3A33.065Z", "53323841343034313043"},
                               {"2024-03-14T19%3A41%3A41.129Z", "53313542384438413845"}};
    QList<QByteArray> forms;
    for (const auto& [time, frame] : frames)
        forms << QByteArray("noradID=12345&source=QX0QX&timestamp=") + time + "&frame=" + frame +
                     "&locator=longLat&longitude=151.2083E&latitude=33.8542S";
    return forms;
}

const QStringList StartAndRecording{"--start", "2024-03-14T19:41:05Z", "--audio", Recording};

}  // namespace

class SidsCliTest : public QObject {
    Q_OBJECT

  private slots:
    void dryRunPrintsTheRequests() {
        StandInSids server;
        const Run run =
            Decode(Station(server.url()) + QStringList{"--dry-run"} + StartAndRecording);
        QCOMPARE(run.status, 0);
        QByteArray expected;
        for (const QByteArray& form : Forms())
            expected += "POST " + server.url().toUtf8() + " " + form + "\n";
        QCOMPARE(run.out, expected);
        QCOMPARE(run.err, QByteArray("kestrin-decode: 3 frames to send, 0 held back (weak or "
                                     "doubtful)\n"));
        QVERIFY(server.requests.isEmpty());
    }

    // Each frame once to each server; a 503 is asked again.
    void sendsOverHttpAndHttps() {
        QTemporaryDir folder;
        const std::optional<TestCertificate> tls = TestCertificate::Make(folder.path());
        if (!tls) QSKIP("openssl is needed to make the test certificate");
        StandInSids plain;
        plain.answers = {{503, "busy"}};
        StandInSids secure(tls);
        const Run run =
            Decode(Station(plain.url()) +
                   QStringList{"--sids", secure.url(), "--cacert", tls->certificateFile} +
                   StartAndRecording);
        QVERIFY2(run.status == 0, run.err.constData());
        QCOMPARE(run.err,
                 QByteArray("kestrin-decode: 6 frames sent, 0 held back (weak or doubtful)\n"));
        QCOMPARE(run.out, QByteArray());
        const QList<QByteArray> forms = Forms();
        QCOMPARE(plain.bodies(), QList<QByteArray>{forms[0]} + forms);
        QCOMPARE(secure.bodies(), forms);
        for (const SidsRequest& request : plain.requests) {
            QCOMPARE(request.method, QByteArray("POST"));
            QCOMPARE(request.contentType, QByteArray("application/x-www-form-urlencoded"));
        }
    }

    // A refusal ends that frame at once; a server that is not there is tried a few times; each
    // frame that did not go is named, and the exit status is 1.
    void framesNotSentAreNamed() {
        StandInSids server;
        server.answers = {{201, {}}, {422, "unknown\nsatellite"}};
        quint16 closedPort = 0;
        {
            QTcpServer closed;
            closed.listen(QHostAddress::LocalHost, 0);
            closedPort = closed.serverPort();
        }
        const QString nowhere = QStringLiteral("http://127.0.0.1:%1/t").arg(closedPort);
        const Run run = Decode(Station(server.url() + "," + nowhere) + StartAndRecording);
        QCOMPARE(run.status, 1);
        QCOMPARE(server.requests.size(), 3);
        const QList<QByteArray> lines = run.err.trimmed().split('\n');
        QCOMPARE(lines.size(), 5);
        QCOMPARE(lines[0], "kestrin-decode: " + server.url().toUtf8() +
                               ": S28A40410C received 2024-03-14T19:41:33.065Z not sent: refused: "
                               "422 unknown satellite");
        QCOMPARE(lines[4], "kestrin-decode: 2 frames sent, 0 held back (weak or doubtful)");
        for (const QByteArray& line : lines.mid(1, 3)) {
            QVERIFY2(line.startsWith("kestrin-decode: " + nowhere.toUtf8() + ": S"),
                     line.constData());
            QVERIFY2(line.contains(" not sent: no answer (") && line.endsWith("tried 3 times"),
                     line.constData());
        }
    }

    // A server whose 200 never ends is cut off once its answer passes 64 KiB, well within the
    // time limit, and the frame counts as not sent.
    void anEndlessAnswerIsCutOff() {
        StandInSids server;
        for (int i = 0; i < 9; ++i)
            server.answers.append(SidsAnswer(200, {}, {}, SidsAnswer::Pace::Endless));
        const Run run = Decode(Station(server.url()) + StartAndRecording);
        QCOMPARE(run.status, 1);
        QVERIFY2(run.err.contains("(the answer ran past 64 KiB)"), run.err.constData());
        QVERIFY2(run.err.contains("0 frames sent"), run.err.constData());
    }

    void usageErrors_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("said");
        const QString url = QStringLiteral("http://127.0.0.1:9/t");
        QTest::newRow("no --audio") << (Station(url) + QStringList{Recording}) << "add --audio";
        QTest::newRow("no --norad") << QStringList{"--sids",    url,    "--callsign", "QX0QX",
                                                   "--locator", "JO62", "--audio",    Recording}
                                    << "--norad is needed: the satellite's catalogue number";
        QTest::newRow("bad --lat")
            << QStringList{"--sids", url,     "--callsign", "QX0QX", "--norad", "1",
                           "--lat",  "north", "--lon",      "1",     "--audio", Recording}
            << "--lat \"north\" is not -90 to 90";
        QTest::newRow("bad --start")
            << (Station(url) + QStringList{"--start", "19:41", "--audio", Recording})
            << "--start \"19:41\" is no UTC time";
        QTest::newRow("no start") << (Station(url) + QStringList{"--audio", Recording})
                                  << "no start time in its name; give it with --start UTC";
        QTest::newRow("--dry-run alone")
            << QStringList{"--dry-run", "--audio", Recording} << "--dry-run goes with --sids";
    }

    void usageErrors() {
        QFETCH(QStringList, arguments);
        QFETCH(QString, said);
        const Run run = Decode(arguments);
        QCOMPARE(run.status, 2);
        QVERIFY2(QString::fromUtf8(run.err).contains(said), run.err.constData());
        QVERIFY(run.out.isEmpty());
    }
};

QTEST_GUILESS_MAIN(SidsCliTest)
#include "sids_cli_test.moc"
