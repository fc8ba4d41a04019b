// Listening to the sound card in the window, against a private PulseAudio (with_pulse.sh): the
// window listens to the receiver named in conf.ini, the receiver goes and comes back, and the
// beacon played into it reaches the box as frame lines with their times. Also what the status
// line says, and that listening and following fldigi exclude each other.

#include <QAction>
#include <QMenu>
#include <QProcess>

#include "audio/sound_listener.h"
#include "pass/live_copy.h"
#include "pass/sound_copy.h"
#include "test_paths.h"
#include "window_harness.h"

namespace kestrin::ui::test {

namespace {

const QStringList Sent = {"S1 5A 8C 8B 8D", "S2 8A 40 41 0C", "S1 5B 8D 8A 8E"};

bool Pactl(const QStringList& arguments) {
    QProcess pactl;
    pactl.start(QStringLiteral("pactl"), arguments);
    return pactl.waitForFinished(10000) && pactl.exitCode() == 0;
}

bool PlugReceiverIn() {
    const QString source = qEnvironmentVariable("KESTRIN_RECEIVER_SOURCE");
    return Pactl({"load-module", "module-remap-source",
                  "master=" + qEnvironmentVariable("KESTRIN_CW_SINK") + ".monitor",
                  "source_name=" + source, "source_properties=device.description=Receiver"}) &&
           Pactl({"set-default-source", source});
}

// A second sound card, "USB Audio CODEC", plugged in while it lives.
class UsbCodec {
  public:
    UsbCodec() {
        QProcess pactl;
        pactl.start("pactl", {"load-module", "module-remap-source",
                              "master=" + qEnvironmentVariable("KESTRIN_CW_SINK") + ".monitor",
                              "source_name=usb_codec",
                              "source_properties=\"device.description='USB Audio CODEC'\""});
        if (pactl.waitForFinished(10000) && pactl.exitCode() == 0)
            module_ = QString::fromLatin1(pactl.readAllStandardOutput()).trimmed();
    }
    ~UsbCodec() {
        if (!module_.isEmpty()) Pactl({"unload-module", module_});
    }
    UsbCodec(const UsbCodec&) = delete;
    UsbCodec& operator=(const UsbCodec&) = delete;
    bool pluggedIn() const { return !module_.isEmpty(); }

  private:
    QString module_;
};

// The box's "Sound card input" menu.
QMenu* InputMenu(const MainWindow* window) {
    return window->findChild<QMenu*>(QStringLiteral("MnuSoundCardInput"));
}

// The box's "Sound card input" menu as it opens: each entry, "* " before the one chosen.
QStringList ListedInputs(const MainWindow* window) {
    QMenu* menu = InputMenu(window);
    emit menu->aboutToShow();
    QStringList listed;
    for (const QAction* entry : menu->actions())
        if (!entry->isSeparator())
            listed.append((entry->isChecked() ? "* " : "  ") + entry->text());
    return listed;
}

QAction* InputEntry(const MainWindow* window, const QString& text) {
    for (QAction* entry : InputMenu(window)->actions())
        if (entry->text() == text) return entry;
    return nullptr;
}

// The monitor of with_pulse.sh's null sink, which the sound server names "Null Output": offered
// after the inputs.
const QString CwMonitor = "  Monitor of Null Output";

const QString CodecMissing =
    "Sound card 'USB Audio CODEC' not found: listening to 'Receiver' (default)";

// Kills the private server as a crash does, or starts it again (pulse_server.sh).
bool PulseServer(const QString& what) {
    QProcess server;
    server.start("bash", {qEnvironmentVariable("KESTRIN_PULSE_SERVER"), what});
    return server.waitForFinished(70000) && server.exitCode() == 0;
}

QStringList FrameLines(const MainWindow* window) {
    QStringList frames;
    for (const QString& line : Input(window)->toPlainText().split('\n'))
        if (line.startsWith('S')) frames.append(line);
    return frames;
}

}  // namespace

class SoundCopyTest : public QObject {
    Q_OBJECT

  private slots:
    void listensFromStartUpThroughAVanishedReceiver() {
        WindowHarness harness;
        harness.write("conf.ini", "AUDIO = Receiver\r\n");
        MainWindow* window = harness.start();
        QVERIFY(window != nullptr);
        QVERIFY(Find<QAction>(window, "MnuListenSoundCard")->isChecked());
        QTRY_VERIFY2(StatusLine(window)->text().contains("Listening: no beacon heard"),
                     qPrintable(StatusLine(window)->text()));

        // The receiver's sound card is unplugged mid-pass, and plugged in again.
        QVERIFY(Pactl({"unload-module", "module-remap-source"}));
        QTRY_VERIFY_WITH_TIMEOUT(StatusLine(window)->text().contains("Sound card Receiver: "),
                                 10000);
        QVERIFY(StatusLine(window)->text().endsWith("; trying again"));
        QVERIFY(PlugReceiverIn());
        QTRY_VERIFY_WITH_TIMEOUT(StatusLine(window)->text().contains("Listening: "), 15000);

        // An operator's note stays on its own line while the frames arrive.
        Paste(window, QStringLiteral("AOS 19:41"));
        const QDateTime played = QDateTime::currentDateTimeUtc();
        QProcess player;
        player.start("paplay", {"--device=" + qEnvironmentVariable("KESTRIN_CW_SINK"),
                                QString::fromUtf8(kestrin::test_paths::Ebook2cwFixture())});
        QVERIFY(player.waitForStarted(10000));
        QTRY_VERIFY_WITH_TIMEOUT(StatusLine(window)->text().contains(
                                     QRegularExpression("Listening: 7\\d\\d Hz, 22 wpm")),
                                 30000);
        QVERIFY(player.waitForFinished(120000));
        QTRY_COMPARE_WITH_TIMEOUT(FrameLines(window), Sent, 30000);
        QVERIFY(Input(window)->toPlainText().startsWith("AOS 19:41\n"));
        const QStringList lines = Input(window)->toPlainText().split('\n');
        QDateTime before = played;
        for (std::size_t line = 0; line < static_cast<std::size_t>(lines.size()); ++line) {
            if (!Sent.contains(lines[static_cast<qsizetype>(line)])) continue;
            const QDateTime received = window->copy().Received({line, 0});
            QVERIFY2(received > before && received < played.addSecs(60),
                     qPrintable(received.toString(Qt::ISODateWithMs)));
            before = received;
        }
        QCOMPARE(window->module().Frames[FrameKind::S1].count, 2);
    }

    void followingFldigiStopsListeningAndListeningStopsFollowing() {
        WindowHarness harness;
        MainWindow* window = harness.start();
        QVERIFY(window != nullptr);
        QAction* listen = Find<QAction>(window, "MnuListenSoundCard");
        QAction* follow = Find<QAction>(window, "MnuFollowFldigi");
        QVERIFY(!listen->isChecked());
        QCOMPARE(window->soundCopy()->statusText(), QString());
        listen->trigger();
        QTRY_VERIFY(window->soundCopy()->listening());
        follow->trigger();
        QVERIFY(window->liveCopy()->following());
        QVERIFY(!window->soundCopy()->listening());
        QVERIFY(!listen->isChecked());
        listen->trigger();
        QVERIFY(window->soundCopy()->listening());
        QVERIFY(!window->liveCopy()->following());
        QVERIFY(!follow->isChecked());
        listen->trigger();
        QVERIFY(!window->soundCopy()->listening());
        QCOMPARE(window->soundCopy()->statusText(), QString());
    }

    void aMissingInputIsStoodInForByTheDefaultUntilItComes() {
        WindowHarness harness;
        harness.write("conf.ini", "AUDIO = USB Audio CODEC\r\n");
        MainWindow* window = harness.start();
        QVERIFY(window != nullptr);
        QTRY_COMPARE(window->soundCopy()->statusText(), CodecMissing);
        QVERIFY2(StatusLine(window)->text().contains(CodecMissing),
                 qPrintable(StatusLine(window)->text()));
        QVERIFY(InputMenu(window)->menuAction()->isVisible());
        QCOMPARE(ListedInputs(window),
                 QStringList({"  The system's default", "  Receiver (default)", CwMonitor,
                              "* USB Audio CODEC (not found)"}));

        // Plugged in, it is listened to without the operator.
        const UsbCodec codec;
        QVERIFY(codec.pluggedIn());
        QTRY_COMPARE_WITH_TIMEOUT(window->soundCopy()->statusText(),
                                  QString("Listening: no beacon heard"), 15000);
        QCOMPARE(ListedInputs(window),
                 QStringList({"  The system's default", "  Receiver (default)", "* USB Audio CODEC",
                              CwMonitor}));
    }

    // The operator removes AUDIO from conf.ini and switches listening off and on.
    void switchingListeningOnReadsConfIniAgain() {
        WindowHarness harness;
        harness.write("conf.ini", "AUDIO = USB Audio CODEC\r\n");
        MainWindow* window = harness.start();
        QVERIFY(window != nullptr);
        QTRY_COMPARE(window->soundCopy()->statusText(), CodecMissing);
        harness.write("conf.ini", "# no sound card named\r\n");
        QAction* listen = Find<QAction>(window, "MnuListenSoundCard");
        listen->trigger();
        QVERIFY(!window->soundCopy()->listening());
        listen->trigger();
        QTRY_COMPARE(window->soundCopy()->statusText(), QString("Listening: no beacon heard"));
        QCOMPARE(ListedInputs(window),
                 QStringList({"* The system's default", "  Receiver (default)", CwMonitor}));

        // A choice in the menu stands while conf.ini is left as it is.
        QAction* receiver = InputEntry(window, "Receiver (default)");
        QVERIFY(receiver != nullptr);
        receiver->trigger();
        listen->trigger();
        listen->trigger();
        QTRY_COMPARE(window->soundCopy()->statusText(), QString("Listening: no beacon heard"));
        QCOMPARE(ListedInputs(window),
                 QStringList({"  The system's default", "* Receiver (default)", CwMonitor}));
    }

    void theInputsAreListedBeforeListening() {
        WindowHarness harness;
        MainWindow* window = harness.start();
        QVERIFY(window != nullptr);
        QVERIFY(InputMenu(window)->menuAction()->isVisible());
        QCOMPARE(ListedInputs(window),
                 QStringList({"* The system's default", "  Receiver (default)", CwMonitor}));
        QVERIFY(!window->soundCopy()->listening());
    }

    // Last: Qt's list of inputs in this process may stay as it was before the restart.
    void saysTheSoundServerIsAwayAndGoesOnWhenItIsBack() {
        WindowHarness harness;
        harness.write("conf.ini", "AUDIO = default\r\n");
        MainWindow* window = harness.start();
        QVERIFY(window != nullptr);
        QTRY_COMPARE(window->soundCopy()->statusText(), QString("Listening: no beacon heard"));
        QVERIFY(PulseServer("kill"));
        QTRY_VERIFY_WITH_TIMEOUT(
            StatusLine(window)->text().contains(
                "Sound card Receiver: the sound server is not running; trying again"),
            15000);
        QVERIFY(PulseServer("start"));
        QTRY_VERIFY_WITH_TIMEOUT(StatusLine(window)->text().contains("Listening: no beacon heard"),
                                 15000);
    }
};

}  // namespace kestrin::ui::test

QTEST_MAIN(kestrin::ui::test::SoundCopyTest)
#include "sound_copy_test.moc"
