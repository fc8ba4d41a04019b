// The signals the sound card hears, through the pass with no window: each frame keeps the tone it
// was heard at (its tooltip, the CSV, the kept pass), the status line tells the other signals
// heard, and only the beacon's frames go to the satellite team until the operator picks another.
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>

#include "audio/sound_listener.h"
#include "pass/copy_document.h"
#include "pass/copy_model.h"
#include "pass/frame_submission.h"
#include "pass/frames_out.h"
#include "pass/kept_pass.h"
#include "pass/line_notes.h"
#include "pass/pass.h"
#include "pass/sound_copy.h"
#include "settings/settings.h"
#include "stand_in_sids.h"

using namespace kestrin;
using namespace kestrin::ui::test;
using Hearing = audio::SoundListener::Hearing;

Q_DECLARE_METATYPE(Hearing)

namespace {

const QDateTime FirstTime(QDate(2024, 3, 14), QTime(19, 41, 7, 123), Qt::UTC);

// A sound card that hears what the test tells it to.
class StandInListener : public audio::SoundListener {
  public:
    explicit StandInListener(const Listener& listener) : listener_(listener) {}
    QVector<Device> devices() const override { return {{"card", "Receiver", true}}; }
    void start(const QString&) override { tell(State::Listening); }
    void stop() override { tell(State::Off); }
    State state() const override { return state_; }
    QString missing() const override { return {}; }

    void hear(const QVector<audio::HeardLine>& lines) { listener_.heard(lines); }
    void hearing(const Hearing& now) { listener_.hearingChanged(now); }

  private:
    void tell(State state) {
        state_ = state;
        listener_.stateChanged(state, QStringLiteral("Receiver"), {});
    }
    Listener listener_;
    State state_ = State::Off;
};

StandInListener* listener = nullptr;

audio::SoundListener* MakeStandIn(QObject* parent, const audio::SoundListener::Listener& told) {
    // The pass deletes nothing it did not make a QObject of: the listener lives with its parent.
    auto* made = new StandInListener(told);
    QObject::connect(parent, &QObject::destroyed, [made] {
        if (listener == made) listener = nullptr;
        delete made;
    });
    listener = made;
    return made;
}

// A frame heard `second` seconds into the pass at this tone.
audio::HeardLine Frame(const QString& text, double toneHz, int second) {
    audio::HeardLine line;
    line.text = text;
    line.frame = true;
    line.sure = true;
    line.received = FirstTime.addSecs(second);
    line.toneHz = toneHz;
    return line;
}

struct Listening {
    QTemporaryDir folder;
    std::unique_ptr<Pass> pass;

    explicit Listening(const SidsKeys& keys = {}) {
        PassSetup setup;
        setup.passesFolder = QDir(folder.path()).filePath(QStringLiteral("passes"));
        setup.runStart = FirstTime;
        setup.makeSoundListener = MakeStandIn;
        pass = std::make_unique<Pass>(setup);
        // A document reports its changes only once it has a layout, which a view gives it.
        pass->document()->documentLayout();
        if (!keys.urls.empty()) {
            pass->submission().setTiming({std::chrono::seconds(20), std::chrono::milliseconds(50),
                                          std::chrono::milliseconds(200),
                                          std::chrono::milliseconds(0)});
            pass->submission().Configure(keys);
        }
        pass->SetListening(true);
    }
    // The line that holds this text.
    LinePlace Place(const QString& text) const {
        const QStringList lines = pass->copy().Text().split(QLatin1Char('\n'));
        const qsizetype line = lines.indexOf(text);
        return line < 0 ? LinePlace() : LinePlace{static_cast<std::size_t>(line), 0};
    }
};

SidsKeys Keys(const StandInSids& server) {
    SidsKeys keys;
    keys.urls = server.url().toStdString();
    keys.callsign = "QX0QX/P";
    keys.locator = "JO62qm";
    keys.norad = "12345";
    return keys;
}

// The frames a server was sent, by their hex.
QStringList FramesSent(const StandInSids& server) {
    QStringList frames;
    for (const QByteArray& body : server.bodies()) {
        const QRegularExpressionMatch match =
            QRegularExpression(QStringLiteral("frame=([0-9A-F]+)"))
                .match(QString::fromLatin1(body));
        if (match.hasMatch())
            frames.append(QString::fromLatin1(QByteArray::fromHex(match.captured(1).toLatin1())));
    }
    return frames;
}

}  // namespace

class HeardTonesTest : public QObject {
    Q_OBJECT

  private slots:
    // From the sound card to the tooltip, Save all frames as CSV, frames.csv and back.
    void eachFrameKeepsTheToneItWasHeardAt() {
        Listening listening;
        QVERIFY(listener);
        audio::HeardLine text;
        text.text = QStringLiteral("VVV DE QX0QX");
        text.toneHz = 702;
        listener->hear({text, Frame(QStringLiteral("S1 5A 8C 8B 8D"), 702.4, 5),
                        Frame(QStringLiteral("S2 8A 40 41 0C"), 915, 9)});
        CopyModel& copy = listening.pass->copy();
        const LinePlace first = listening.Place(QStringLiteral("S1 5A 8C 8B 8D"));
        const LinePlace second = listening.Place(QStringLiteral("S2 8A 40 41 0C"));
        QCOMPARE(copy.Record(first).toneHz, 702.4);
        QCOMPARE(copy.Record(second).toneHz, 915.0);
        QVERIFY2(copy.LineNote(first, NoteDetail::WithReadout)
                     .contains(QStringLiteral("Received 2024-03-14 19:41:12.123 UTC, heard at "
                                              "702 Hz.")),
                 qPrintable(copy.LineNote(first, NoteDetail::WithReadout)));
        // A line typed by the operator has no tone to tell.
        copy.AppendLines({{QStringLiteral("S1 11 22 33 44"), FirstTime.addSecs(20)}});
        QVERIFY(!copy.LineNote(listening.Place(QStringLiteral("S1 11 22 33 44")),
                               NoteDetail::WithReadout)
                     .contains(QStringLiteral("heard at")));

        // The tone last, after the time; empty where unknown.
        const std::string csv = AllFramesCsv(
            copy.readings(), copy.module().ConvTable,
            [&](LinePlace place) { return ReceivedUtcText(copy.Received(place)); },
            [&](LinePlace place) { return copy.Record(place).toneHz; });
        const QStringList rows = QString::fromStdString(csv).split(QStringLiteral("\r\n"));
        QVERIFY2(rows[0].endsWith(QStringLiteral(",doubtful,received_utc,tone_hz")),
                 qPrintable(rows[0]));
        QVERIFY2(rows[1].startsWith(QStringLiteral("2,S1,1,")) &&
                     rows[1].endsWith(QStringLiteral(",2024-03-14T19:41:12.123Z,702")),
                 qPrintable(rows[1]));
        QVERIFY2(rows[2].endsWith(QStringLiteral(",2024-03-14T19:41:16.123Z,915")),
                 qPrintable(rows[2]));
        QVERIFY2(rows[3].endsWith(QStringLiteral(",2024-03-14T19:41:27.123Z,")),
                 qPrintable(rows[3]));

        // The kept pass gives the tones back with the times.
        listening.pass->KeepNow();
        QString error;
        const std::optional<QString> folder = listening.pass->kept().RunFolder(error);
        QVERIFY2(folder, qPrintable(error));
        const std::optional<QList<ReceivedLine>> kept =
            ReadKeptCopy(QDir(*folder).filePath(QStringLiteral("copy.txt")), error);
        QVERIFY2(kept, qPrintable(error));
        QCOMPARE(kept->value(1).toneHz, 702.0);
        QCOMPARE(kept->value(2).toneHz, 915.0);
        QCOMPARE(kept->value(2).received, FirstTime.addSecs(9));
        QCOMPARE(kept->value(3).toneHz, 0.0);
    }

    // One kept before tones were known still gives its times.
    void aKeptPassWithoutTonesStillGivesItsTimes() {
        QTemporaryDir folder;
        QFile copy(QDir(folder.path()).filePath(QStringLiteral("copy.txt")));
        QVERIFY(copy.open(QIODevice::WriteOnly));
        copy.write("S1 5A 8C 8B 8D\n");
        copy.close();
        QFile frames(QDir(folder.path()).filePath(QStringLiteral("frames.csv")));
        QVERIFY(frames.open(QIODevice::WriteOnly));
        frames.write("line,kind,received_utc\r\n1,S1,2024-03-14T19:41:07.123Z\r\n");
        frames.close();
        QString error;
        const std::optional<QList<ReceivedLine>> kept = ReadKeptCopy(copy.fileName(), error);
        QVERIFY2(kept, qPrintable(error));
        QCOMPARE(kept->value(0).received, FirstTime);
        QCOMPARE(kept->value(0).toneHz, 0.0);
    }

    void theStatusTellsWhatElseIsHeard_data() {
        QTest::addColumn<Hearing>("hearing");
        QTest::addColumn<QString>("status");
        Hearing alone{true, 702.3, 22, -6.4, {}};
        QTest::newRow("alone") << alone << "Listening: 702 Hz, 22 wpm, -6 dB";
        Hearing chatter = alone;
        chatter.others = {{915, false}};
        QTest::newRow("a neighbour")
            << chatter << "Listening: 702 Hz, 22 wpm, -6 dB · also 915 Hz (no frames)";
        Hearing two = alone;
        two.others = {{915, false}, {1204.6, true}};
        QTest::newRow("another beacon")
            << two
            << "Listening: 702 Hz, 22 wpm, -6 dB · also 915 Hz (no frames), 1205 Hz (frames)";
        Hearing noSpeed{true, 702, 0, -6, {{915, true}}};
        QTest::newRow("speed not known yet")
            << noSpeed << "Listening: 702 Hz, -6 dB · also 915 Hz (frames)";
        QTest::newRow("nothing") << Hearing{} << "Listening: no beacon heard";
    }
    void theStatusTellsWhatElseIsHeard() {
        QFETCH(Hearing, hearing);
        QFETCH(QString, status);
        Listening listening;
        QVERIFY(listener);
        listener->hearing(hearing);
        QCOMPARE(listening.pass->soundCard().statusText(), status);
    }

    // Two beacons: the first to form a frame is the beacon until the operator picks the other,
    // whose frames, those heard before the pick too, go then; the first one's go no more.
    void onlyThePickedSignalsFramesAreSent() {
        StandInSids server;
        Listening listening(Keys(server));
        QVERIFY(listening.pass->submission().sending());
        listener->hearing({true, 702, 22, -6, {{915, false}}});
        listener->hear({Frame(QStringLiteral("S1 5A 8C 8B 8D"), 701, 5),
                        Frame(QStringLiteral("S1 11 22 33 44"), 914, 6)});
        QTRY_COMPARE(FramesSent(server), QStringList{"S15A8C8B8D"});
        QCOMPARE(listening.pass->beacon().toneHz(), 701.0);
        QVERIFY(!listening.pass->OtherSignal(listening.Place(QStringLiteral("S1 5A 8C 8B 8D"))));
        QVERIFY(listening.pass->OtherSignal(listening.Place(QStringLiteral("S1 11 22 33 44"))));
        // The operator is told why it stays.
        CopyModel& copy = listening.pass->copy();
        const QString note = QStringLiteral("Another signal's frame, not the beacon's: never sent");
        QVERIFY(
            copy.LineNote(listening.Place(QStringLiteral("S1 11 22 33 44")), NoteDetail::MarkedOnly)
                .contains(note));
        QVERIFY(!copy.LineNote(listening.Place(QStringLiteral("S1 5A 8C 8B 8D")),
                               NoteDetail::WithReadout)
                     .contains(note));
        QSignalSpy marks(&copy, &CopyModel::readoutMoved);

        listening.pass->PickBeacon(915);
        QVERIFY(listening.pass->beacon().picked());
        QCOMPARE(marks.size(), 1);  // drawn again
        QVERIFY(
            copy.LineNote(listening.Place(QStringLiteral("S1 5A 8C 8B 8D")), NoteDetail::MarkedOnly)
                .contains(note));
        listener->hear({Frame(QStringLiteral("S2 8A 40 41 0C"), 703, 12),
                        Frame(QStringLiteral("S2 55 66 77 88"), 916, 13)});
        QTRY_COMPARE(FramesSent(server), (QStringList{"S15A8C8B8D", "S111223344", "S255667788"}));
        QVERIFY(listening.pass->OtherSignal(listening.Place(QStringLiteral("S2 8A 40 41 0C"))));
        // Nothing more of the first signal goes.
        QTest::qWait(0);
        QCOMPARE(FramesSent(server).size(), 3);
    }

    // The beacon moves through a pass (Doppler, retuning by a few tens of hertz a second): it is
    // followed, and a neighbour it passes stays another signal.
    void theBeaconIsFollowedAsItsToneMoves() {
        BeaconChoice beacon;
        QVERIFY(beacon.IsBeacon(915, 0));  // no frame yet: any may be the beacon
        beacon.Frame(700, 1000);
        for (int second = 2; second <= 10; ++second)
            beacon.Heard({true, 700.0 + 30 * (second - 1), 22, -6, {{1300, false}}}, second * 1000);
        QCOMPARE(*beacon.toneHz(), 970.0);
        const struct {
            double toneHz;
            std::int64_t atMs;
            bool beacon;
        } cases[] = {
            {705, 1500, true},     // as it was then
            {960, 1500, false},    // where it is now, but not then
            {960, 10500, true},    // now
            {1300, 10500, false},  // the neighbour
            {0, 10500, true},      // a frame of unknown tone (fldigi's)
            // A frame ending at 10 s, its tone averaged over its 8 s as the decoder gives it:
            // 30 Hz/s moved it 240 Hz meanwhile.
            {835, 10000, true},
        };
        for (const auto& c : cases)
            QVERIFY2(beacon.IsBeacon(c.toneHz, c.atMs) == c.beacon,
                     qPrintable(QStringLiteral("%1 Hz at %2 ms").arg(c.toneHz).arg(c.atMs)));
        // A jump further than a signal moves in a second is another signal, not the beacon.
        beacon.Heard({true, 1300, 22, -6, {}}, 11000);
        QCOMPARE(*beacon.toneHz(), 970.0);
    }
};

QTEST_MAIN(HeardTonesTest)
#include "heard_tones_test.moc"
