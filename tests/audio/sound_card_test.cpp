// The sound card listener against a real PulseAudio: a private server's null sink (with_pulse.sh)
// is played into, and the listener hears its monitor, as it would hear a receiver on the sound
// card. The ebook2cw recording of the recording tests is what is played. An SDR program's output
// is another null sink, whose monitor is offered and listened to as an input.
#include <QProcess>
#include <QSignalSpy>
#include <QTest>

#include "audio/sound_listener.h"
#include "cwaudio/decoder.h"
#include "recording/sound_file.h"
#include "test_paths.h"

using kestrin::audio::HeardLine;
using kestrin::audio::SoundListener;

namespace {

const QStringList Sent = {QStringLiteral("S1 5A 8C 8B 8D"), QStringLiteral("S2 8A 40 41 0C"),
                          QStringLiteral("S1 5B 8D 8A 8E")};

// Kills the private server as a crash does, or starts it again (pulse_server.sh).
bool PulseServer(const QString& what) {
    QProcess server;
    server.start(QStringLiteral("bash"), {qEnvironmentVariable("KESTRIN_PULSE_SERVER"), what});
    return server.waitForFinished(70000) && server.exitCode() == 0;
}

bool Pactl(const QStringList& arguments, QByteArray* out = nullptr) {
    QProcess pactl;
    pactl.start(QStringLiteral("pactl"), arguments);
    if (!pactl.waitForFinished(10000) || pactl.exitCode() != 0) return false;
    if (out) *out = pactl.readAllStandardOutput();
    return true;
}

// An SDR program's output for as long as this lives: a null sink with this name and description.
class SdrOutput {
  public:
    SdrOutput(const QString& name, const QString& description) {
        QByteArray index;
        if (Pactl({QStringLiteral("load-module"), QStringLiteral("module-null-sink"),
                   QStringLiteral("sink_name=") + name,
                   QStringLiteral("sink_properties=device.description=") + description},
                  &index))
            module_ = QString::fromUtf8(index).trimmed();
    }
    ~SdrOutput() {
        if (!module_.isEmpty()) Pactl({QStringLiteral("unload-module"), module_});
    }
    SdrOutput(const SdrOutput&) = delete;
    SdrOutput& operator=(const SdrOutput&) = delete;

    bool loaded() const { return !module_.isEmpty(); }

  private:
    QString module_;
};

class SoundCardTest : public QObject {
    Q_OBJECT

  private:
    struct Heard {
        QVector<HeardLine> lines;
        QVector<SoundListener::State> states;
        QString device;
        QString why;
        int devicesChanged = 0;
        SoundListener::Hearing hearing;
    };

    SoundListener* Make(QObject* parent, Heard& heard) {
        const kestrin::audio::MakeSoundListener make = kestrin::audio::MakeSoundCard;
        SoundListener::Listener listener;
        listener.heard = [&heard](const QVector<HeardLine>& lines) { heard.lines += lines; };
        listener.stateChanged = [&heard](SoundListener::State state, const QString& device,
                                         const QString& why) {
            heard.states.append(state);
            heard.device = device;
            heard.why = why;
        };
        listener.devicesChanged = [&heard] { ++heard.devicesChanged; };
        listener.hearingChanged = [&heard](const SoundListener::Hearing& h) { heard.hearing = h; };
        return make(parent, listener);
    }

    static QStringList Frames(const QVector<HeardLine>& lines) {
        QStringList frames;
        for (const HeardLine& line : lines)
            if (line.frame) frames.append(line.text);
        return frames;
    }

    static void Play(QProcess& player,
                     const QString& sink = qEnvironmentVariable("KESTRIN_CW_SINK")) {
        player.start(QStringLiteral("paplay"),
                     {QStringLiteral("--device=") + sink,
                      QString::fromUtf8(kestrin::test_paths::Ebook2cwFixture())});
        QVERIFY(player.waitForStarted(10000));
    }

    static QStringList Ids(const QVector<SoundListener::Device>& devices) {
        QStringList ids;
        for (const SoundListener::Device& device : devices) ids.append(device.id);
        return ids;
    }

  private slots:
    void hearsFramesWithTheirTimes() {
        QObject parent;
        Heard heard;
        SoundListener* listener = Make(&parent, heard);
        listener->start(QString());
        QTRY_VERIFY2(listener->state() == SoundListener::State::Listening, qPrintable(heard.why));
        QProcess player;
        const QDateTime played = QDateTime::currentDateTimeUtc();
        Play(player);
        QVERIFY(player.waitForFinished(120000));
        // The last frame comes out once the decoder is sure no more of it is coming.
        QTRY_COMPARE_WITH_TIMEOUT(Frames(heard.lines), Sent, 30000);
        QVERIFY(heard.hearing.signal || heard.hearing.wordsPerMinute > 0);
        QVERIFY(qAbs(heard.hearing.wordsPerMinute - 22) < 1.5);
        QVERIFY(qAbs(heard.hearing.toneHz - 700) < 5);
        // Each frame's time is when its last element ended: the moment it was played plus its
        // end in the recording, give or take the sound system's buffers.
        std::string error;
        const auto recording =
            kestrin::recording::ReadAudio(kestrin::test_paths::Ebook2cwFixture(), error);
        QVERIFY2(recording, error.c_str());
        QVector<double> ends;
        for (const auto& h :
             kestrin::cwaudio::DecodeRecording(recording->samples, recording->sampleRate))
            if (h.kind == kestrin::cwaudio::Heard::Kind::Frame) ends.append(h.endSeconds);
        QCOMPARE(ends.size(), Sent.size());
        int frame = 0;
        for (const HeardLine& line : heard.lines) {
            if (!line.frame) continue;
            const double after = static_cast<double>(played.msecsTo(line.received)) / 1000;
            const double expected = ends[frame++];
            QVERIFY2(after > expected - 0.5 && after < expected + 2,
                     qPrintable(QStringLiteral("%1 at %2 s, not %3 s")
                                    .arg(line.text)
                                    .arg(after)
                                    .arg(expected)));
        }
        listener->stop();
        QCOMPARE(listener->state(), SoundListener::State::Off);
    }

    // Stopped as the beacon ends, the listener tells what its decoder held before stop
    // returns: the receiver that takes over adds its text after the last frame, not before.
    void stopTellsWhatWasHeldBeforeItReturns() {
        QObject parent;
        Heard heard;
        SoundListener* listener = Make(&parent, heard);
        listener->start(QString());
        QTRY_VERIFY2(listener->state() == SoundListener::State::Listening, qPrintable(heard.why));
        QProcess player;
        Play(player);
        QVERIFY(player.waitForFinished(120000));
        listener->stop();
        QCOMPARE(Frames(heard.lines), Sent);
        QCOMPARE(heard.states.last(), SoundListener::State::Off);
    }

    void waitsForAVanishedDeviceAndGoesOn() {
        QObject parent;
        Heard heard;
        SoundListener* listener = Make(&parent, heard);
        listener->start(QString());
        QTRY_COMPARE(listener->state(), SoundListener::State::Listening);
        // The receiver's sound card is unplugged: its source goes.
        QVERIFY(Pactl({QStringLiteral("unload-module"), QStringLiteral("module-remap-source")}));
        QTRY_COMPARE_WITH_TIMEOUT(listener->state(), SoundListener::State::Waiting, 10000);
        QVERIFY(!heard.why.isEmpty());
        // ... and plugged in again: listening goes on without the operator.
        const QString source = qEnvironmentVariable("KESTRIN_RECEIVER_SOURCE");
        QVERIFY(Pactl({QStringLiteral("load-module"), QStringLiteral("module-remap-source"),
                       QStringLiteral("master=") + qEnvironmentVariable("KESTRIN_CW_SINK") +
                           QStringLiteral(".monitor"),
                       QStringLiteral("source_name=") + source,
                       QStringLiteral("source_properties=device.description=Receiver")}));
        QVERIFY(Pactl({QStringLiteral("set-default-source"), source}));
        QTRY_COMPARE_WITH_TIMEOUT(listener->state(), SoundListener::State::Listening, 15000);
        QProcess player;
        Play(player);
        QVERIFY(player.waitForFinished(120000));
        QTRY_COMPARE_WITH_TIMEOUT(Frames(heard.lines), Sent, 30000);
    }

    // Longer away than the one attempt Qt's own PulseAudio engine makes to connect again.
    void goesOnAfterTheSoundServerRestarts() {
        QObject parent;
        Heard heard;
        SoundListener* listener = Make(&parent, heard);
        listener->start(QString());
        QTRY_COMPARE(listener->state(), SoundListener::State::Listening);
        QVERIFY(PulseServer(QStringLiteral("kill")));
        QTRY_VERIFY_WITH_TIMEOUT(heard.why == QStringLiteral("the sound server is not running"),
                                 15000);
        QCOMPARE(listener->state(), SoundListener::State::Waiting);
        const qsizetype attempts = heard.states.count(SoundListener::State::Waiting);
        QTRY_VERIFY_WITH_TIMEOUT(heard.states.count(SoundListener::State::Waiting) > attempts + 2,
                                 15000);
        QVERIFY(PulseServer(QStringLiteral("start")));
        QTRY_COMPARE_WITH_TIMEOUT(listener->state(), SoundListener::State::Listening, 15000);
        QProcess player;
        Play(player);
        QVERIFY(player.waitForFinished(120000));
        QTRY_COMPARE_WITH_TIMEOUT(Frames(heard.lines), Sent, 30000);
    }

    // Qt Multimedia leaves the monitors out; they are offered after the inputs, whose ids and
    // descriptions stay Qt's (conf.ini names them), and one that comes later is offered too.
    void offersMonitorsAfterTheInputs() {
        const SdrOutput sdr(QStringLiteral("sdr"), QStringLiteral("SDR"));
        QVERIFY(sdr.loaded());
        QObject parent;
        Heard heard;
        SoundListener* listener = Make(&parent, heard);
        const QVector<SoundListener::Device> devices = listener->devices();
        const QString receiver = qEnvironmentVariable("KESTRIN_RECEIVER_SOURCE");
        const QStringList ids = Ids(devices);
        QCOMPARE(ids.count(QStringLiteral("sdr.monitor")), 1);
        const qsizetype monitor = ids.indexOf(QStringLiteral("sdr.monitor"));
        QCOMPARE(devices[monitor].description, QStringLiteral("Monitor of SDR"));
        QVERIFY(!devices[monitor].isDefault);
        const qsizetype input = ids.indexOf(receiver);
        QVERIFY(input >= 0);
        QCOMPARE(devices[input].description, QStringLiteral("Receiver"));
        QVERIFY(devices[input].isDefault);
        QVERIFY(input <
                ids.indexOf(qEnvironmentVariable("KESTRIN_CW_SINK") + QStringLiteral(".monitor")));
        QVERIFY(input < monitor);

        const SdrOutput later(QStringLiteral("sdr_later"), QStringLiteral("Later"));
        QVERIFY(later.loaded());
        QTRY_VERIFY(heard.devicesChanged > 0);
        const qsizetype added =
            Ids(listener->devices()).indexOf(QStringLiteral("sdr_later.monitor"));
        QVERIFY(added >= 0);
        QCOMPARE(listener->devices()[added].description, QStringLiteral("Monitor of Later"));
    }

    // Chosen as conf.ini would name it, the monitor itself is recorded: the default input hears
    // another output, so the tone heard is what the SDR program plays.
    void listensToAMonitor() {
        const SdrOutput sdr(QStringLiteral("sdr"), QStringLiteral("SDR"));
        QVERIFY(sdr.loaded());
        QObject parent;
        Heard heard;
        SoundListener* listener = Make(&parent, heard);
        listener->start(QStringLiteral("Monitor of SDR"));
        QTRY_VERIFY2(listener->state() == SoundListener::State::Listening, qPrintable(heard.why));
        QCOMPARE(listener->missing(), QString());
        QCOMPARE(heard.device, QStringLiteral("Monitor of SDR"));
        QProcess player;
        Play(player, QStringLiteral("sdr"));
        QTRY_VERIFY_WITH_TIMEOUT(heard.hearing.signal && qAbs(heard.hearing.toneHz - 700) < 5,
                                 20000);
        player.kill();
        player.waitForFinished();
        listener->stop();
    }
};

}  // namespace

QTEST_GUILESS_MAIN(SoundCardTest)
#include "sound_card_test.moc"
