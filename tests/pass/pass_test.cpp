// The pass without a window: its document decoded on its own change, one live receiver at a
// time, and the pass kept on request, with stand-in receivers behind the pass's seams.
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextCursor>

#include "core/conversion_table.h"
#include "pass/copy_document.h"
#include "pass/copy_model.h"
#include "pass/live_copy.h"
#include "pass/pass.h"
#include "pass/sound_copy.h"
#include "test_paths.h"

using namespace kestrin;

namespace {

// A follower that follows nothing: started, it waits for an answer that never comes.
class StandInFollower : public QObject, public live::PaneFollower {
  public:
    explicit StandInFollower(QObject* parent) : QObject(parent) {}
    void start(const QString&, quint16) override { state_ = State::Waiting; }
    void stop() override { state_ = State::Off; }
    State state() const override { return state_; }
    QString reason() const override { return {}; }
    QString mode() const override { return {}; }
    void setTiming(const Timing&) override {}

  private:
    State state_ = State::Off;
};

// A sound card that listens to silence.
class StandInListener : public QObject, public audio::SoundListener {
  public:
    explicit StandInListener(QObject* parent) : QObject(parent) {}
    QVector<Device> devices() const override { return {}; }
    void start(const QString&) override { state_ = State::Listening; }
    void stop() override { state_ = State::Off; }
    State state() const override { return state_; }
    QString missing() const override { return {}; }

  private:
    State state_ = State::Off;
};

PassSetup StandInSetup(const QString& passesFolder) {
    PassSetup setup;
    setup.passesFolder = passesFolder;
    setup.makeFollower = [](QObject* parent,
                            const live::PaneFollower::Listener&) -> live::PaneFollower* {
        return new StandInFollower(parent);
    };
    setup.makeSoundListener = [](QObject* parent,
                                 const audio::SoundListener::Listener&) -> audio::SoundListener* {
        return new StandInListener(parent);
    };
    return setup;
}

// The frames the last decode stored, through the shipped sample table.
int S1Frames(const Pass& pass) {
    return pass.copy().module().Frames[FrameKind::S1].count;
}

void LoadSampleTable(Pass& pass) {
    const ConvLoadResult table = LoadConversionTable(test_paths::SampleTable());
    QVERIFY(table.ok());
    pass.copy().SetTable(table.table);
}

}  // namespace

class PassTest : public QObject {
    Q_OBJECT

  private slots:
    // Every edit of the document is decoded, whoever makes it: no view is needed.
    void decodesEveryChangeOfItsDocument() {
        Pass pass(StandInSetup({}));
        LoadSampleTable(pass);
        QSignalSpy decoded(&pass, &Pass::decoded);
        QTextCursor(pass.document()).insertText(QStringLiteral("S1 5A 8C 8B 8D\nS1 5A 8C 8B 8E"));
        QCOMPARE(decoded.count(), 1);
        QCOMPARE(S1Frames(pass), 2);

        pass.document()->undo();
        QCOMPARE(decoded.count(), 2);
        QCOMPARE(S1Frames(pass), 0);
        pass.document()->redo();
        QCOMPARE(S1Frames(pass), 2);

        // Cleared as a text box clears it: the readings follow too.
        pass.document()->clear();
        QCOMPARE(decoded.count(), 4);
        QCOMPARE(S1Frames(pass), 0);
        QVERIFY(pass.document()->isEmpty());
    }

    // fldigi and the sound card are two copies of one signal: starting either stops the other,
    // whichever ran first and however it was started.
    void oneLiveReceiverAtATime_data() {
        QTest::addColumn<bool>("followFirst");
        QTest::newRow("follow, then listen") << true;
        QTest::newRow("listen, then follow") << false;
    }

    void oneLiveReceiverAtATime() {
        QFETCH(bool, followFirst);
        Pass pass(StandInSetup({}));
        QSignalSpy following(&pass.fldigi(), &LiveCopy::followingChanged);
        QSignalSpy listening(&pass.soundCard(), &SoundCopy::listeningChanged);
        if (followFirst) {
            pass.SetFollowing(true);
            QVERIFY(pass.fldigi().following());
            pass.SetListening(true);
        } else {
            pass.SetListening(true);
            QVERIFY(pass.soundCard().listening());
            pass.SetFollowing(true);
        }
        QCOMPARE(pass.fldigi().following(), !followFirst);
        QCOMPARE(pass.soundCard().listening(), followFirst);
        QVERIFY(pass.receiving());
        // The views learn of the receiver that was stopped, too.
        QCOMPARE((followFirst ? following : listening).last().at(0).toBool(), false);

        pass.SetFollowing(false);
        pass.SetListening(false);
        QVERIFY(!pass.receiving());
    }

    // Kept on request, as when the program ends: the text as it stands, in this run's folder.
    void keepsTheCopyWhenAsked() {
        QTemporaryDir passes;
        Pass pass(StandInSetup(passes.path()));
        QTextCursor(pass.document()).insertText(QStringLiteral("S1 5A 8C 8B 8D\ngood pass"));
        pass.KeepNow();
        QDirIterator found(passes.path(), {QStringLiteral("copy.txt")}, QDir::Files,
                           QDirIterator::Subdirectories);
        QVERIFY(found.hasNext());
        QFile copy(found.next());
        QVERIFY(copy.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromUtf8(copy.readAll()).trimmed(),
                 QStringLiteral("S1 5A 8C 8B 8D\ngood pass"));
    }
};

int main(int argc, char* argv[]) {
    QGuiApplication app(argc, argv);
    PassTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "pass_test.moc"
