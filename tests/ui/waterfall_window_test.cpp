// The waterfall window while listening to generated audio with two beacons, each sending its own
// frames: both signals marked at their tones, the first to form a frame taken for the beacon and
// only its frames sent to a stand-in server, until the operator clicks the other signal, whose
// frames go from then on while the first one's no longer do. Also how it opens, by its command
// and by itself when it was left open, and the keyboard's pick.
#include <QAction>
#include <QMenu>
#include <QSettings>
#include <QTest>
#include <random>

#include "audio/sound_listener.h"
#include "cwaudio/copy_lines.h"
#include "cwaudio/decoder.h"
#include "cwaudio/test_audio.h"
#include "pass/beacon_choice.h"
#include "pass/recording_copy.h"
#include "recording/sound_file.h"
#include "stand_in_sids.h"
#include "ui/waterfall_window.h"
#include "window_harness.h"

using namespace kestrin;
using namespace kestrin::ui;
using namespace kestrin::ui::test;
namespace testing = kestrin::cwaudio::testing;

namespace {

constexpr double BeaconHz = 700;
constexpr double OtherHz = 1000;
constexpr int Rate = 8000;
constexpr double Seconds = 75;
const QDateTime Start(QDate(2024, 3, 14), QTime(19, 41, 0), Qt::UTC);

// Two beacons: the first from 1 s on, the other, 3 dB weaker, from 4 s on; each sends its own
// frames, one after another, for the whole recording.
struct TwoBeacons {
    std::vector<std::string> first, other;
    std::vector<float> audio;

    TwoBeacons() {
        std::mt19937 random(21);
        first = testing::RandomFrames(7, random);
        other = testing::RandomFrames(7, random);
        const auto lines = [](const std::vector<std::string>& frames) {
            std::string text = "VVV";
            for (const std::string& frame : frames) text += "\n" + frame;
            return text;
        };
        const testing::KeyedText keyed = testing::Key(lines(first), {22, 0}, 1, random);
        const testing::KeyedText otherKeyed = testing::Key(lines(other), {24, 0}, 4, random);
        testing::Channel channel;
        channel.sampleRate = Rate;
        channel.toneHz = BeaconHz;
        channel.snrDb = 10;
        channel.seed = 3;
        const testing::OtherSignal others[] = {{&otherKeyed, OtherHz, -3}};
        audio = testing::Render(keyed, Seconds, channel, others);
    }
};

// A sound card that hears the generated audio, as fast as the decoder goes, up to where the
// test lets it.
class StandInCard : public audio::SoundListener {
  public:
    StandInCard(const Listener& listener, const std::vector<float>& audio)
        : listener_(listener), audio_(audio), decoder_(Rate) {}
    QVector<Device> devices() const override { return {{"card", "Receiver", true}}; }
    void start(const QString&) override {
        state_ = State::Listening;
        listener_.stateChanged(state_, QStringLiteral("Receiver"), {});
    }
    void stop() override {
        state_ = State::Off;
        listener_.stateChanged(state_, QStringLiteral("Receiver"), {});
    }
    State state() const override { return state_; }
    QString missing() const override { return {}; }
    void keepSpectrum(bool on) override {
        keep_ = on;
        if (on) decoder_.KeepSpectrum();
    }
    bool keeping() const { return keep_; }

    // Hears the audio on to `seconds`, a quarter of a second at a time.
    void HearUntil(double seconds) {
        const auto end = std::min(audio_.size(), static_cast<std::size_t>(seconds * Rate));
        while (at_ < end) {
            const std::size_t piece = std::min<std::size_t>(Rate / 4, end - at_);
            tell(decoder_.Feed(std::span(audio_).subspan(at_, piece)));
            at_ += piece;
        }
        if (at_ == audio_.size()) tell(decoder_.Finish());
    }

  private:
    void tell(const std::vector<cwaudio::Heard>& heard) {
        if (!heard.empty()) listener_.heard(audio::HeardLines(cwaudio::CopyLines(heard), Start));
        const cwaudio::Hearing now = decoder_.Now();
        Hearing hearing{now.signal, now.toneHz, now.wordsPerMinute, now.snrDb, {}};
        for (const cwaudio::Hearing::Other& other : now.others)
            hearing.others.append({other.toneHz, other.frames});
        listener_.hearingChanged(hearing);
        if (keep_) listener_.spectrum({decoder_.TakeSpectrumRows(), decoder_.TakeFollowed()});
    }

    Listener listener_;
    const std::vector<float>& audio_;
    cwaudio::Decoder decoder_;
    std::size_t at_ = 0;
    State state_ = State::Off;
    bool keep_ = false;
};

const TwoBeacons& Audio() {
    static const TwoBeacons made;
    return made;
}

StandInCard* card = nullptr;

audio::SoundListener* MakeStandInCard(QObject* parent, const audio::SoundListener::Listener& told) {
    auto* made = new StandInCard(told, Audio().audio);
    QObject::connect(parent, &QObject::destroyed, [made] {
        if (card == made) card = nullptr;
        delete made;
    });
    card = made;
    return made;
}

QByteArray Conf(const QString& url) {
    return "AUDIO = Receiver\nSIDS_URL = " + url.toUtf8() +
           "\nCALLSIGN = QX0QX/P\nLOCATOR = JO62qm\nNORAD = 12345\n";
}

// The frames a server was sent, as the beacon keys them ("S1 5A 8C 8B 8D").
QSet<QString> FramesSent(const StandInSids& server) {
    QSet<QString> frames;
    // The form's frame is its characters' codes in hexadecimal: "S15A8C8B8D".
    static const QRegularExpression field(QStringLiteral("frame=([0-9A-F]+)"));
    for (const QByteArray& body : server.bodies()) {
        const QRegularExpressionMatch match = field.match(QString::fromLatin1(body));
        if (!match.hasMatch()) continue;
        const QString sent = QString::fromLatin1(QByteArray::fromHex(match.captured(1).toLatin1()));
        QString frame = sent.left(2);
        for (qsizetype i = 2; i < sent.size(); i += 2) frame += u' ' + sent.mid(i, 2);
        frames.insert(frame);
    }
    return frames;
}

QSet<QString> Set(const std::vector<std::string>& frames) {
    QSet<QString> set;
    for (const std::string& frame : frames) set.insert(QString::fromStdString(frame));
    return set;
}

// Whether a signal's tick (the beacon's or another's colour) stands beside this tone.
bool Marked(const WaterfallWindow* window, double toneHz) {
    const QImage& picture = window->picture();
    const waterfall::Layout layout = window->layout();
    const int x = layout.XOf(toneHz);
    for (int y = layout.plotTop; y < picture.height(); ++y) {
        for (int dx = -waterfall::Layout::TickGap - waterfall::Layout::TickLength;
             dx <= waterfall::Layout::TickGap + waterfall::Layout::TickLength; ++dx) {
            if (x + dx < 0 || x + dx >= picture.width()) continue;
            const QColor c = picture.pixelColor(x + dx, y);
            const waterfall::Rgb rgb{static_cast<std::uint8_t>(c.red()),
                                     static_cast<std::uint8_t>(c.green()),
                                     static_cast<std::uint8_t>(c.blue())};
            if (rgb == waterfall::BeaconColour || rgb == waterfall::OtherSignalColour) return true;
        }
    }
    return false;
}

WaterfallWindow* Waterfall(const MainWindow* window) {
    return window->findChild<WaterfallWindow*>(QLatin1String(names::WaterfallWindow));
}

}  // namespace

class WaterfallWindowTest : public QObject {
    Q_OBJECT

  private slots:
    void theOperatorPicksTheOtherBeacon() {
        StandInSids server;
        WindowHarness harness;
        harness.makeSoundListener = MakeStandInCard;
        harness.write(QStringLiteral("conf.ini"), Conf(server.url()));
        // Left open last time: it opens by itself as listening starts.
        QSettings(harness.preferencesFile, QSettings::IniFormat)
            .setValue(QStringLiteral("waterfall/shown"), true);
        MainWindow* window = harness.start();
        QVERIFY(window);
        QVERIFY(card);
        QTRY_VERIFY(Waterfall(window) && Waterfall(window)->isVisible());
        QTRY_VERIFY(card->keeping());
        WaterfallWindow* waterfall = Waterfall(window);

        // Both heard, both forming frames; only the first to form one is sent.
        card->HearUntil(40);
        QTRY_VERIFY2(Marked(waterfall, BeaconHz) && Marked(waterfall, OtherHz),
                     "both signals marked");
        const QString heard = waterfall->panel()->accessibleDescription();
        QVERIFY2(heard.contains(QRegularExpression("^Beacon at (69\\d|70\\d) Hz")) &&
                     heard.contains(QRegularExpression(" Hz, 2\\d wpm, -?\\d+ dB")) &&
                     heard.contains(QRegularExpression("another signal at (99\\d|100\\d) Hz")),
                 qPrintable(heard));
        const auto inBox = [window] {
            QSet<QString> lines;
            for (const QString& line : Input(window)->toPlainText().split(u'\n'))
                lines.insert(line);
            return lines;
        };
        const QSet<QString> firstSent = Set(Audio().first).intersect(inBox());
        QVERIFY(!firstSent.isEmpty());
        QTRY_COMPARE(FramesSent(server), firstSent);

        // The operator clicks the other signal in the picture.
        const waterfall::Layout layout = waterfall->layout();
        QTest::mouseClick(waterfall->panel(), Qt::LeftButton, {},
                          waterfall->panel()->PanelAt({layout.XOf(OtherHz), layout.plotTop + 5}));
        QVERIFY(waterfall->panel()->accessibleDescription().startsWith("Beacon at 99") ||
                waterfall->panel()->accessibleDescription().startsWith("Beacon at 100"));
        card->HearUntil(Seconds);
        // Its frames go, those heard before the pick too; the first signal's go no more.
        QTRY_VERIFY2(FramesSent(server).intersects(Set(Audio().other)),
                     qPrintable(QStringList(FramesSent(server).values()).join(", ")));
        // Every frame of it in the box, once the recording is heard, goes.
        QTRY_COMPARE(FramesSent(server).intersect(Set(Audio().other)),
                     Set(Audio().other).intersect(inBox()));
        // The first one's frames heard after the pick are in the box, and were not sent.
        QVERIFY(Set(Audio().first).intersect(inBox()).size() > firstSent.size());
        QCOMPARE(FramesSent(server).intersect(Set(Audio().first)), firstSent);
        // Drawn to the end of what was heard.
        QTRY_COMPARE(waterfall->picture().height(), waterfall->layout().height);
        // The user guide's picture is this window: KESTRIN_WATERFALL_PICTURE=docs/waterfall.png.
        if (const QString picture = qEnvironmentVariable("KESTRIN_WATERFALL_PICTURE");
            !picture.isEmpty())
            QVERIFY(waterfall->grab().save(picture));

        // Closed by the operator, it stays closed next time.
        waterfall->close();
        QVERIFY(!QSettings(harness.preferencesFile, QSettings::IniFormat)
                     .value(QStringLiteral("waterfall/shown"))
                     .toBool());
        QTRY_VERIFY(!card->keeping());
    }

    // Left open, it opens as a recording is decoded, and shows the whole recording.
    void aRecordingIsShownWhole() {
        WindowHarness harness;
        QSettings(harness.preferencesFile, QSettings::IniFormat)
            .setValue(QStringLiteral("waterfall/shown"), true);
        MainWindow* window = harness.start();
        QVERIFY(window);
        const QString path = QDir(harness.root.path()).filePath(QStringLiteral("two.wav"));
        std::string error;
        QVERIFY2(recording::WriteWav(path.toStdString(), Audio().audio, Rate, error),
                 error.c_str());
        harness.pass->recording().Decode(path, std::nullopt);
        QTRY_VERIFY(Waterfall(window) && Waterfall(window)->isVisible());
        WaterfallWindow* waterfall = Waterfall(window);
        // A line every quarter of a second, from the first to the last.
        QTRY_VERIFY_WITH_TIMEOUT(!waterfall->picture().isNull(), 60000);
        const int lines = waterfall->picture().height() - waterfall::Layout::TopMargin;
        QVERIFY2(std::abs(lines - static_cast<int>(Seconds * 4)) <= 2,
                 qPrintable(QString::number(lines)));
        QVERIFY(Marked(waterfall, BeaconHz));
        QVERIFY(Marked(waterfall, OtherHz));
        // Each frame at the strip's right, where it ended.
        const waterfall::Layout layout = waterfall->layout();
        int marks = 0;
        for (int y = layout.plotTop; y < waterfall->picture().height(); ++y) {
            const QColor c = waterfall->picture().pixelColor(layout.frameStripLeft() + 2, y);
            marks += c == QColor(waterfall::SureFrameColour.r, waterfall::SureFrameColour.g,
                                 waterfall::SureFrameColour.b)
                         ? 1
                         : 0;
        }
        QVERIFY(marks > 0);
    }

    // From the box's menu or its key; the arrow keys and Enter pick a signal.
    void opensByItsKeyAndPicksByKeyboard() {
        WindowHarness harness;
        harness.makeSoundListener = MakeStandInCard;
        harness.write(QStringLiteral("conf.ini"), "AUDIO = Receiver\n");
        MainWindow* window = harness.startActive();
        QVERIFY(window);
        QVERIFY(!Waterfall(window));
        QAction* show = window->findChild<QAction*>(QLatin1String(names::WaterfallItem));
        QVERIFY(show);
        QCOMPARE(show->shortcut(), QKeySequence(QStringLiteral("Ctrl+Shift+W")));
        QTest::keyClick(window, Qt::Key_W, Qt::ControlModifier | Qt::ShiftModifier);
        QTRY_VERIFY(Waterfall(window) && Waterfall(window)->isVisible());
        QVERIFY(QSettings(harness.preferencesFile, QSettings::IniFormat)
                    .value(QStringLiteral("waterfall/shown"))
                    .toBool());
        WaterfallWindow* waterfall = Waterfall(window);
        card->HearUntil(30);
        QTRY_VERIFY(waterfall->panel()->accessibleDescription().contains("another signal"));
        waterfall->activateWindow();
        waterfall->panel()->setFocus();
        // The signals from low to high: the first arrow puts the cursor on the lowest.
        QTest::keyClick(waterfall->panel(), Qt::Key_Right);
        QTest::keyClick(waterfall->panel(), Qt::Key_Right);
        QVERIFY2(waterfall->panel()->accessibleDescription().contains(
                     QRegularExpression("Cursor on (99\\d|100\\d) Hz")),
                 qPrintable(waterfall->panel()->accessibleDescription()));
        QTest::keyClick(waterfall->panel(), Qt::Key_Return);
        QVERIFY(harness.pass->beacon().picked());
        QVERIFY(std::abs(*harness.pass->beacon().toneHz() - OtherHz) <= BeaconChoice::SameSignalHz);

        // The box's Beacon menu checks it, and picks the first signal again.
        auto* menu = window->findChild<QMenu*>(QLatin1String(names::BeaconMenu));
        QVERIFY(menu);
        emit menu->aboutToShow();
        QStringList entries;
        QAction* first = nullptr;
        for (QAction* entry : menu->actions()) {
            entries.append((entry->isChecked() ? "* " : "  ") + entry->text());
            if (entry->text().startsWith(QStringLiteral("7"))) first = entry;
        }
        QVERIFY2(entries.size() == 2 && first && !first->isChecked() &&
                     entries.filter(QRegularExpression("^\\* (99\\d|100\\d) Hz")).size() == 1,
                 qPrintable(entries.join(" | ")));
        first->trigger();
        QVERIFY(std::abs(*harness.pass->beacon().toneHz() - BeaconHz) <=
                BeaconChoice::SameSignalHz);
    }
};

QTEST_MAIN(WaterfallWindowTest)
#include "waterfall_window_test.moc"
