// The follower against a stand-in fldigi in the same thread: a follower that blocked would stall
// the stand-in too, so every test that ends also shows the window would not have been blocked.
#include "live/fldigi_follower.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>

#include "fake_fldigi.h"
#include "hostile_answers.h"

using kestrin::live::FldigiFollower;
using kestrin::live::test::FakeFldigi;
using kestrin::live::test::HostileAnswer;
using kestrin::live::test::HostileAnswers;
using State = FldigiFollower::State;
using namespace std::chrono_literals;

namespace {

// What the follower passed on, and each time it said the pane started again.
struct Received {
    explicit Received(FldigiFollower& follower) {
        QObject::connect(&follower, &FldigiFollower::textReceived, &follower,
                         [this](const QByteArray& piece) { text += piece; });
        QObject::connect(&follower, &FldigiFollower::paneRestarted, &follower, [this] {
            text += "|";
            ++restarts;
        });
    }
    QByteArray text;
    int restarts = 0;
};

}  // namespace

class FldigiFollowerTest : public QObject {
    Q_OBJECT

  private slots:
    void init() {
        fldigi = std::make_unique<FakeFldigi>();
        fldigi->pane = "\n=== Read macros from: /home/op/.fldigi/macros/macros.mdf ===\n";
        follower = std::make_unique<FldigiFollower>();
        follower->setTiming({10ms, 30ms, 300ms});
        received = std::make_unique<Received>(*follower);
    }

    void cleanup() {
        follower.reset();
        QVERIFY2(fldigi->violations.isEmpty(), qPrintable(fldigi->violations.join(u"; ")));
        for (const QString& method : std::as_const(fldigi->methods))
            QVERIFY(method == u"text.get_rx_length" || method == u"text.get_rx" ||
                    method == u"modem.get_name");
    }

    // Text that arrives in pieces comes out once, in order, without what the pane held before.
    void followsWhatIsDecodedFromNowOn() {
        QSignalSpy states(follower.get(), &FldigiFollower::stateChanged);
        start();
        fldigi->pane += "VVV S2 8C";
        QTRY_COMPARE(received->text, QByteArray("VVV S2 8C"));
        fldigi->pane += " 3F 41 0C";
        QTRY_COMPARE(received->text, QByteArray("VVV S2 8C 3F 41 0C"));
        QCOMPARE(states.count(), 2);
        QCOMPARE(states.at(0).at(0).value<State>(), State::Waiting);
        QCOMPARE(states.at(1).at(0).value<State>(), State::Answering);
    }

    // A few kilobytes at once, as after a pause in following, come within the caps.
    void readsALargePaneInSeveralRequests() {
        start();
        const QByteArray pass = QByteArray("S1 5A 8C 8B 8D ").repeated(800);
        fldigi->pane += pass;
        QTRY_COMPARE(received->text.size(), pass.size());
        QCOMPARE(received->text, pass);
        QVERIFY(fldigi->textCalls >= 3);
    }

    // More than CW carries over time stops following too, not only a burst.
    void stopsAPaneThatKeepsGrowingFasterThanCw() {
        follower->setCaps({4096, 2000, 1000, 1 << 20});
        start();
        const QByteArray line = "S1 5A 8C 8B 8D S2 8A 40 41 0C\n";
        QElapsedTimer elapsed;
        elapsed.start();
        for (int i = 0; follower->state() == State::Answering && i < 2000; ++i) {
            fldigi->pane += line.repeated(10);
            QTest::qWait(50);
        }
        QCOMPARE(follower->state(), State::Stopped);
        // The burst, and what the rate allows for the time it took.
        QVERIFY(received->text.size() <= 2000 + elapsed.elapsed() + 4096);
        QVERIFY(received->text.startsWith(line));
        QVERIFY(follower->reason().contains(u"more than CW carries"));
    }

    // However slowly it comes, following takes no more than its total: the box never grows
    // without bound.
    void stopsOnceItHasTakenItsTotal() {
        follower->setCaps({4096, 16384, 300, 2000});
        start();
        const QByteArray frames = QByteArray("S1 5A 8C 8B 8D\n").repeated(100);
        fldigi->pane += frames;
        QTRY_COMPARE(received->text, frames);
        fldigi->pane += frames;
        QTRY_COMPARE(follower->state(), State::Stopped);
        QCOMPARE(received->text, frames);
        QVERIFY(follower->reason().contains(u"since following started"));
    }

    // Whatever answers on the address, the follower reads no more than its caps allow, within
    // its time limit, passes on nothing of the attack and says what is wrong.
    void boundsWhatAHostilePeerSends_data() {
        QTest::addColumn<int>("attack");
        const QList<HostileAnswer> attacks = HostileAnswers();
        for (int i = 0; i < attacks.size(); ++i) QTest::newRow(attacks[i].name) << i;
    }
    void boundsWhatAHostilePeerSends() {
        QFETCH(int, attack);
        const HostileAnswer hostile = HostileAnswers()[attack];
        start();
        fldigi->answerInstead = hostile.answer;
        fldigi->pane += hostile.paneGrowth;
        QTRY_COMPARE_WITH_TIMEOUT(follower->state(), hostile.state, 5000);
        QVERIFY2(follower->reason().contains(QString::fromUtf8(hostile.reason)),
                 qPrintable(follower->reason()));
        QVERIFY(follower->reason().size() < 200);  // it fits the status line
        // The status line, the headers and the body at their caps, and one read beyond.
        QVERIFY2(follower->mostBytesRead() <= 256 + 8192 + 7168 + 4096,
                 qPrintable(QString::number(follower->mostBytesRead())));
        QVERIFY(!received->text.contains('x'));
        if (hostile.state == State::Answering) QTRY_COMPARE(received->text, hostile.paneGrowth);
    }

    void startsAgainWhenThePaneIsCleared() {
        start();
        fldigi->pane += "S1 5A 8C 8B 8D";
        QTRY_COMPARE(received->text, QByteArray("S1 5A 8C 8B 8D"));
        fldigi->pane = "VVV S2";
        QTRY_COMPARE(received->text, QByteArray("S1 5A 8C 8B 8D|VVV S2"));
        fldigi->pane += " 8A";
        QTRY_COMPARE(received->text, QByteArray("S1 5A 8C 8B 8D|VVV S2 8A"));
    }

    // fldigi wraps its pane by turning a blank already read into a line break: the same pane.
    void takesALineBreakInPlaceOfABlankForTheSamePane() {
        start();
        fldigi->pane += "VVV S1 5A 8C";
        QTRY_COMPARE(received->text, QByteArray("VVV S1 5A 8C"));
        fldigi->pane[fldigi->pane.lastIndexOf(' ')] = '\n';
        fldigi->pane += " 8B 8D";
        QTRY_COMPARE(received->text, QByteArray("VVV S1 5A 8C 8B 8D"));
        fldigi->pane[fldigi->pane.lastIndexOf('C') - 1] = 'X';
        fldigi->pane += " S2";
        QTRY_COMPARE(received->text, "VVV S1 5A 8C 8B 8D|" + fldigi->pane);
    }

    // A clear that reaches the pane after get_rx_length counted new text: what get_rx then
    // reads past the new end (stale memory here) is never passed on.
    void passesOnNothingFromAPaneBeingCleared() {
        start();
        fldigi->pane += "S1 5A 8C 8B 8D";
        QTRY_COMPARE(received->text, QByteArray("S1 5A 8C 8B 8D"));
        fldigi->pastTheEnd = fldigi->pane + " GARBAGE";
        fldigi->staleLengths = {fldigi->pane.size() + 8};
        fldigi->pane.clear();
        QTRY_COMPARE(received->restarts, 1);
        fldigi->pane = "S2 8A 40 41 0C";
        QTRY_COMPARE(received->text, QByteArray("S1 5A 8C 8B 8D|S2 8A 40 41 0C"));
    }

    // The clear has not reached the pane yet: its length stays as it was for a while.
    void waitsWhileAClearLooksLikeNoChange() {
        start();
        fldigi->pane += "S1 5A 8C 8B 8D";
        QTRY_COMPARE(received->text, QByteArray("S1 5A 8C 8B 8D"));
        const qint64 before = fldigi->pane.size();
        fldigi->staleLengths = QList<qint64>(20, before);
        fldigi->pane = "VVV";
        QTRY_COMPARE(received->text, QByteArray("S1 5A 8C 8B 8D|VVV"));
    }

    // Counted bytes not yet written come back as NUL; they are read again later, not skipped.
    void cutsAnAnswerAtItsFirstNul() {
        start();
        fldigi->unwrittenBytes = 3;
        fldigi->pane += "S2 8C 3F 41 0C";
        QTRY_COMPARE(received->text, QByteArray("S2 8C 3F 41 0C"));
        QVERIFY(fldigi->textCalls >= 2);
    }

    void waitsForASlowAnswer() {
        QSignalSpy states(follower.get(), &FldigiFollower::stateChanged);
        fldigi->delay = 100ms;
        start();
        fldigi->pane += "S1 5A 8C 8B 8D";
        QTRY_COMPARE(received->text, QByteArray("S1 5A 8C 8B 8D"));
        QCOMPARE(states.count(), 2);
    }

    void reportsASilentFldigiAndCarriesOnWhenItAnswers() {
        start();
        fldigi->silent = true;
        fldigi->pane += "S1 5A";
        QTRY_COMPARE(follower->state(), State::NotAnswering);
        QCOMPARE(received->text, QByteArray());
        fldigi->pane += " 8C 8B 8D";
        fldigi->silent = false;
        QTRY_COMPARE(follower->state(), State::Answering);
        QTRY_COMPARE(received->text, QByteArray("S1 5A 8C 8B 8D"));
    }

    void takesNothingFromBrokenXml() {
        start();
        fldigi->malformed = true;
        fldigi->pane += "S1 5A";
        QTRY_COMPARE(follower->state(), State::Unreadable);
        QVERIFY(follower->reason().startsWith(u"not XML-RPC"));
        fldigi->malformed = false;
        fldigi->pane += " 8C 8B 8D";
        QTRY_COMPARE(follower->state(), State::Answering);
        QTRY_COMPARE(received->text, QByteArray("S1 5A 8C 8B 8D"));
    }

    void reportsNoFldigiAtStart() {
        const quint16 port = fldigi->port();
        fldigi->close();
        follower->start(QStringLiteral("127.0.0.1"), port);
        QTRY_COMPARE(follower->state(), State::NotAnswering);
        QVERIFY(fldigi->listen(port));
        QTRY_COMPARE(follower->state(), State::Answering);
        fldigi->pane += "S1";
        QTRY_COMPARE(received->text, QByteArray("S1"));
    }

    // A restarted fldigi has a new pane, shorter than what was read or longer with other text.
    void followsARestartedFldigiFromItsStart_data() {
        QTest::addColumn<QByteArray>("newPane");
        QTest::newRow("shorter") << QByteArray("VVV");
        QTest::newRow("longer") << QByteArray(
            "\n=== Read macros from: /home/op/.fldigi/macros/macros.mdf ===\nVVV S1 5B 8D 8A 8E");
    }
    void followsARestartedFldigiFromItsStart() {
        QFETCH(QByteArray, newPane);
        start();
        fldigi->pane += "S1 5A 8C 8B 8D";
        QTRY_COMPARE(received->text, QByteArray("S1 5A 8C 8B 8D"));
        const quint16 port = fldigi->port();
        fldigi->close();
        QTRY_COMPARE(follower->state(), State::NotAnswering);
        fldigi->pane = newPane;
        QVERIFY(fldigi->listen(port));
        QTRY_COMPARE(received->text, "S1 5A 8C 8B 8D|" + newPane);
        QCOMPARE(follower->state(), State::Answering);
    }

    void stopsWithARequestUnderWay() {
        fldigi->silent = true;
        start(State::Waiting);
        QTRY_VERIFY(!fldigi->methods.isEmpty());
        QSignalSpy states(follower.get(), &FldigiFollower::stateChanged);
        follower->stop();
        QCOMPARE(follower->state(), State::Off);
        QCOMPARE(states.count(), 1);
    }

  private:
    void start(State until = State::Answering) {
        follower->start(QStringLiteral("127.0.0.1"), fldigi->port());
        QTRY_COMPARE(follower->state(), until);
    }

    std::unique_ptr<FakeFldigi> fldigi;
    std::unique_ptr<FldigiFollower> follower;
    std::unique_ptr<Received> received;
};

QTEST_GUILESS_MAIN(FldigiFollowerTest)
#include "fldigi_follower_test.moc"
