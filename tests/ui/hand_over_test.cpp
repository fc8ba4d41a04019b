// Switching receivers mid-pass, through the pass alone with a stand-in follower of fldigi and a
// stand-in sound card: what the receiver handed over held comes first, whole frames as frames and
// a line cut short as a line of its own, and nothing else comes from the hand-over. Also the
// sound card's plain text, told a word at a time, kept on one line between frames.
#include <QPlainTextDocumentLayout>
#include <QTest>

#include "audio/sound_listener.h"
#include "live/pane_follower.h"
#include "pass/copy_document.h"
#include "pass/copy_model.h"
#include "pass/live_copy.h"
#include "pass/pass.h"
#include "pass/sound_copy.h"

using namespace kestrin;

namespace {

// Tells what the test hands it, as fldigi's pane grows.
class StandInFollower : public QObject, public live::PaneFollower {
  public:
    StandInFollower(QObject* parent, const Listener& listener)
        : QObject(parent), listener_(listener) {}

    void start(const QString&, quint16) override { setState(State::Answering); }
    void stop() override { setState(State::Off); }
    State state() const override { return state_; }
    QString reason() const override { return {}; }
    QString mode() const override { return QStringLiteral("CW"); }
    void setTiming(const Timing&) override {}

    void Pane(const QByteArray& text) { listener_.textReceived(text); }

  private:
    void setState(State state) {
        state_ = state;
        listener_.stateChanged(state);
    }

    Listener listener_;
    State state_ = State::Off;
};

// Tells what the test hands it, and on stop what its decoder still held, as the sound card does.
class StandInSoundCard : public QObject, public audio::SoundListener {
  public:
    StandInSoundCard(QObject* parent, const Listener& listener)
        : QObject(parent), listener_(listener) {}

    QVector<Device> devices() const override { return {}; }
    void start(const QString&) override { setState(State::Listening); }
    void stop() override {
        Hear(std::exchange(held, {}));
        setState(State::Off);
    }
    State state() const override { return state_; }
    QString missing() const override { return {}; }

    void Hear(const QVector<audio::HeardLine>& lines) {
        if (!lines.isEmpty()) listener_.heard(lines);
    }

    QVector<audio::HeardLine> held;  // told when stopped

  private:
    void setState(State state) {
        state_ = state;
        listener_.stateChanged(state, QStringLiteral("Receiver"), QString());
    }

    Listener listener_;
    State state_ = State::Off;
};

StandInFollower* follower = nullptr;
StandInSoundCard* soundCard = nullptr;

live::PaneFollower* MakeFollower(QObject* parent, const live::PaneFollower::Listener& listener) {
    return follower = new StandInFollower(parent, listener);
}

audio::SoundListener* MakeSoundCard(QObject* parent,
                                    const audio::SoundListener::Listener& listener) {
    return soundCard = new StandInSoundCard(parent, listener);
}

const QDateTime Heard(QDate(2024, 3, 14), QTime(19, 41, 7), Qt::UTC);

audio::HeardLine Frame(const QString& text) {
    return {text, true, true, 5.0, 0.0, 0.0, Heard};
}

audio::HeardLine Words(const QString& text) {
    return {text, false, false, 0.0, 0.0, 0.0, QDateTime()};
}

std::unique_ptr<Pass> MakePass() {
    PassSetup setup;
    setup.makeFollower = MakeFollower;
    setup.makeSoundListener = MakeSoundCard;
    auto pass = std::make_unique<Pass>(setup);
    // Laid out as the box lays it out: a document tells its changes only once it has a layout.
    pass->document()->setDocumentLayout(new QPlainTextDocumentLayout(pass->document()));
    return pass;
}

}  // namespace

Q_DECLARE_METATYPE(QVector<audio::HeardLine>)

class HandOverTest : public QObject {
    Q_OBJECT

  private slots:
    // fldigi was keying a frame when the sound card took over: the part fldigi had is a line of
    // its own, complete with its time, and the sound card's frames follow it.
    void fromFldigiToTheSoundCard() {
        const std::unique_ptr<Pass> pass = MakePass();
        pass->SetFollowing(true);
        follower->Pane("VVV DE QX0QX S1 5A 8C 8B 8D S2 8A 40 4");
        pass->SetListening(true);
        QVERIFY(!pass->fldigi().following());
        soundCard->Hear({Frame(QStringLiteral("S1 5B 8D 8A 8E"))});
        QCOMPARE(pass->copy().Text(),
                 QStringLiteral("VVV DE QX0QX\nS1 5A 8C 8B 8D\nS2 8A 40 4\nS1 5B 8D 8A 8E"));
        QVERIFY(pass->copy().Received({2, 0}).isValid());
        QCOMPARE(pass->copy().module().Frames[FrameKind::S1].count, 2);
    }

    // The sound card's decoder held a frame and a word when fldigi took over: both come first,
    // then fldigi's text on lines of its own.
    void fromTheSoundCardToFldigi() {
        const std::unique_ptr<Pass> pass = MakePass();
        pass->SetListening(true);
        soundCard->Hear({Words(QStringLiteral("VVV")), Words(QStringLiteral("DE QX0QX"))});
        soundCard->held = {Frame(QStringLiteral("S1 5A 8C 8B 8D")), Words(QStringLiteral("K"))};
        pass->SetFollowing(true);
        QVERIFY(!pass->soundCard().listening());
        follower->Pane("S2 8A 40 41 0C <AS>");
        pass->SetFollowing(false);
        QCOMPARE(pass->copy().Text(),
                 QStringLiteral("VVV DE QX0QX\nS1 5A 8C 8B 8D\nK\nS2 8A 40 41 0C\n<AS>"));
    }

    // Plain text told a word at a time stays on one line until a frame or the end.
    void soundCardTextBetweenFramesOnOneLine_data() {
        QTest::addColumn<QList<QVector<audio::HeardLine>>>("told");
        QTest::addColumn<QString>("text");
        QTest::newRow("preamble word by word") << QList<QVector<audio::HeardLine>>{{Words("VVV")},
                                                                                   {Words("VVV")},
                                                                                   {Words("DE")},
                                                                                   {Words("QX0QX")}}
                                               << QStringLiteral("VVV VVV DE QX0QX");
        QTest::newRow("frames between")
            << QList<QVector<audio::HeardLine>>{{Words("VVV DE"), Words("QX0QX"),
                                                 Frame("S1 5A 8C 8B 8D")},
                                                {Frame("S2 8A 40 41 0C"), Words("<AS>")},
                                                {Words("VVV")}}
            << QStringLiteral("VVV DE QX0QX\nS1 5A 8C 8B 8D\nS2 8A 40 41 0C\n<AS> VVV");
    }

    void soundCardTextBetweenFramesOnOneLine() {
        QFETCH(QList<QVector<audio::HeardLine>>, told);
        QFETCH(QString, text);
        const std::unique_ptr<Pass> pass = MakePass();
        pass->SetListening(true);
        for (const QVector<audio::HeardLine>& lines : told) soundCard->Hear(lines);
        pass->SetListening(false);
        QCOMPARE(pass->copy().Text(), text);
        // Closed at the stop: what is heard next starts a line of its own.
        pass->SetListening(true);
        soundCard->Hear({Words("QRT")});
        QCOMPARE(pass->copy().Text(), text + QStringLiteral("\nQRT"));
    }
};

QTEST_MAIN(HandOverTest)
#include "hand_over_test.moc"
