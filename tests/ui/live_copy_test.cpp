// The input box's context menu commands and live copy from a stand-in fldigi.
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>

#include "fake_fldigi.h"
#include "pass/live_copy.h"
#include "test_paths.h"
#include "window_harness.h"

using namespace kestrin;
using namespace kestrin::ui;
using kestrin::live::PaneFollower;
using kestrin::live::test::FakeFldigi;
using namespace kestrin::ui::test;

namespace {

const QString Stream = QStringLiteral("VVV DE QX0QX S1 5A 8C\n8B 8D S2 8A 40 41 0C <AS>");
const QString Lines = QStringLiteral("VVV DE QX0QX\nS1 5A 8C 8B 8D\nS2 8A 40 41 0C\n<AS>");

QAction* Action(MainWindow* window, const char* name) {
    return window->findChild<QAction*>(QString::fromLatin1(name));
}

int Count(const MainWindow* window, kestrin::FrameKind kind) {
    return window->module().Frames[kind].count;
}

constexpr kestrin::FrameKind S1 = kestrin::FrameKind::S1;
constexpr kestrin::FrameKind S2 = kestrin::FrameKind::S2;

QString FldigiAt(const FakeFldigi& fldigi) {
    return QStringLiteral("127.0.0.1:%1").arg(fldigi.port());
}

// A window that follows the stand-in fldigi from start-up, as conf.ini tells it to.
MainWindow* StartFollowing(WindowHarness& harness, const FakeFldigi& fldigi) {
    harness.write(QStringLiteral("conf.ini"), "FLDIGI=" + FldigiAt(fldigi).toLatin1());
    return harness.start();
}

// The same, once fldigi answers.
MainWindow* StartAnswered(WindowHarness& harness, const FakeFldigi& fldigi) {
    MainWindow* window = StartFollowing(harness, fldigi);
    if (window == nullptr ||
        !QTest::qWaitFor([&] { return StatusLine(window)->text().endsWith("answers"); }))
        return nullptr;
    return window;
}

// fldigi decodes more; true once the box holds `shown`.
bool Decodes(FakeFldigi& fldigi, const MainWindow* window, const QByteArray& text,
             const QString& shown) {
    fldigi.pane += text;
    return QTest::qWaitFor([&] { return Input(window)->toPlainText() == shown; });
}

// A line of the box carries a wavy underline: it is marked as not read or doubtful.
bool Wavy(const MainWindow* window, int line) {
    for (const QTextEdit::ExtraSelection& s : Input(window)->extraSelections()) {
        if (s.cursor.block().blockNumber() == line &&
            s.format.underlineStyle() == QTextCharFormat::WaveUnderline)
            return true;
    }
    return false;
}

}  // namespace

class LiveCopyTest : public QObject {
    Q_OBJECT

  private slots:
    void contextMenuOffersBothCommands() {
        WindowHarness harness;
        MainWindow* window = harness.start();
        QVERIFY(window);
        QWidget* viewport = Input(window)->viewport();
        QContextMenuEvent click(QContextMenuEvent::Mouse, QPoint(20, 20),
                                viewport->mapToGlobal(QPoint(20, 20)));
        QApplication::sendEvent(viewport, &click);
        QMenu* menu = nullptr;
        QTRY_VERIFY((menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())));
        const QList<QAction*> actions = menu->actions();
        QVERIFY(actions.contains(Action(window, "MnuPutFramesOnLines")));
        QVERIFY(actions.contains(Action(window, "MnuFollowFldigi")));
        QVERIFY(actions.size() > 2);  // the box's own commands stay
        QCOMPARE(Action(window, "MnuFollowFldigi")->text(), QStringLiteral("Follow fldigi"));
        QCOMPARE(Action(window, "MnuPutFramesOnLines")->text(),
                 QStringLiteral("Put each frame on its own line"));
        menu->close();
        // Without FLDIGI in conf.ini nothing is followed and the status line says only where the
        // commands are; the fldigi module is not even loaded.
        QVERIFY(!Action(window, "MnuFollowFldigi")->isChecked());
        QCOMPARE(StatusLine(window)->text(), EmptyBoxHint);
        QVERIFY(!window->liveCopy()->follower());
    }

    void putsFramesOnLinesAsOneUndoStep() {
        WindowHarness harness;
        MainWindow* window = harness.start();
        QVERIFY(window);
        Paste(window, Stream);
        QCOMPARE(Count(window, S1), 0);
        QTextDocument* document = Input(window)->document();

        Action(window, "MnuPutFramesOnLines")->trigger();
        QCOMPARE(Input(window)->toPlainText(), Lines);
        QCOMPARE(Count(window, S1), 1);
        QCOMPARE(Count(window, S2), 1);

        // Lines already split are left as they are, without an edit to undo.
        const int revision = document->revision();
        Action(window, "MnuPutFramesOnLines")->trigger();
        QCOMPARE(document->revision(), revision);

        Input(window)->undo();
        QCOMPARE(Input(window)->toPlainText(), Stream);
        QCOMPARE(Count(window, S1), 0);
        Input(window)->redo();
        QCOMPARE(Input(window)->toPlainText(), Lines);
    }

    // The split command leaves the operator's notes as they are, finds frames whose blanks were
    // lost, and keeps the times of received lines.
    void splittingLeavesNotesAndTimes() {
        WindowHarness harness;
        MainWindow* window = harness.start();
        QVERIFY(window);
        const QString notes = QStringLiteral(
            "Kestrin-2 pass 14.03.2024 QX0QX\nAOS 19:41 weak\nVVVS15A8C8B8DS28A40410C");
        Paste(window, notes);
        const QDateTime at(QDate(2024, 3, 14), QTime(19, 52, 1, 5), Qt::UTC);
        Model(window)->AppendLines(
            {{QStringLiteral("S2 8B 42 43 0D"), at}, {QStringLiteral("LOS 19:53"), QDateTime()}});

        Action(window, "MnuPutFramesOnLines")->trigger();
        QCOMPARE(Input(window)->toPlainText(),
                 QStringLiteral("Kestrin-2 pass 14.03.2024 QX0QX\nAOS 19:41 weak\nVVV\n"
                                "S1 5A 8C 8B 8D\nS2 8A 40 41 0C\nS2 8B 42 43 0D\nLOS 19:53"));
        QCOMPARE(Count(window, S1), 1);
        QCOMPARE(Model(window)->Received({5, 0}), at);
        QVERIFY(!Model(window)->Received({4, 0}).isValid());

        Input(window)->undo();
        QCOMPARE(Input(window)->toPlainText(), notes + "\nS2 8B 42 43 0D\nLOS 19:53");
        QCOMPARE(Model(window)->Received({3, 0}), at);
    }

    // A received line with separators between its bytes becomes the frame its note offers, and
    // keeps its time; separators inside a stream leave that line as it is. Split by the stream's
    // rule, the first would have read byte 4 as 46 with no mark of doubt.
    void splittingNeverCutsThroughAFramesBytes() {
        WindowHarness harness;
        MainWindow* window = harness.start();
        QVERIFY(window);
        const QDateTime at(QDate(2024, 3, 14), QTime(19, 52, 1, 5), Qt::UTC);
        Model(window)->AppendLines({{QStringLiteral("S2 8F-47-46-15"), at},
                                    {QStringLiteral("VVV S2 8A-40-41-0C K"), QDateTime()}});
        QVERIFY(Wavy(window, 0));

        Action(window, "MnuPutFramesOnLines")->trigger();
        QCOMPARE(Input(window)->toPlainText(),
                 QStringLiteral("S2 8F 47 46 15\nVVV S2 8A-40-41-0C K"));
        QCOMPARE(Count(window, S2), 1);
        const kestrin::LineReading& frame = Model(window)->readings()[0].Line(0);
        QVERIFY(frame.IsFrame() && !frame.IsDoubtful());
        QCOMPARE(frame.frame.raw[3], 0x15);
        QCOMPARE(Model(window)->Received({0, 0}), at);
        QVERIFY(!Wavy(window, 0));
    }

    void followsFldigiFromStartUpWhenConfigured() {
        FakeFldigi fldigi;
        WindowHarness harness;
        harness.write(QStringLiteral("conf.ini"), "FLDIGI = " + FldigiAt(fldigi).toLatin1() + "\n");
        MainWindow* window = harness.start();
        QVERIFY(window);
        QVERIFY(Action(window, "MnuFollowFldigi")->isChecked());
        QTRY_COMPARE(StatusLine(window)->text(),
                     QStringLiteral("fldigi at %1 answers").arg(FldigiAt(fldigi)));

        fldigi.pane += Stream.left(21).toUtf8();  // "VVV DE QX0QX S1 5A 8C"
        QTRY_COMPARE(Input(window)->toPlainText(), QStringLiteral("VVV DE QX0QX\nS1 5A 8C"));
        fldigi.pane += Stream.mid(21).toUtf8();
        QTRY_COMPARE(Input(window)->toPlainText(), Lines);
        QCOMPARE(Count(window, S1), 1);
        QCOMPARE(Count(window, S2), 1);
        QVERIFY(fldigi.violations.isEmpty());
    }

    void statusLineSaysWhenFldigiDoesNotAnswer() {
        FakeFldigi fldigi;
        const QString at = FldigiAt(fldigi);
        fldigi.close();
        WindowHarness harness;
        harness.write(QStringLiteral("conf.ini"), "FLDIGI=" + at.toLatin1());
        MainWindow* window = harness.start();
        QVERIFY(window);
        QTRY_COMPARE(StatusLine(window)->text(),
                     QStringLiteral("fldigi at %1 does not answer").arg(at));
        QCOMPARE(window->liveCopy()->statusText(), StatusLine(window)->text());
        QVERIFY(fldigi.listen(static_cast<quint16>(at.section(u':', 1).toUInt())));
        QTRY_COMPARE(StatusLine(window)->text(), QStringLiteral("fldigi at %1 answers").arg(at));

        // Turned off for the run: the status line no longer speaks of fldigi.
        Action(window, "MnuFollowFldigi")->trigger();
        QCOMPARE(StatusLine(window)->text(), EmptyBoxHint);
    }

    void reportsAnAddressItCannotRead_data() {
        QTest::addColumn<QByteArray>("address");
        QTest::addColumn<QString>("status");
        QTest::newRow("bad port") << QByteArray("shack:73x2")
                                  << QStringLiteral(
                                         "conf.ini: FLDIGI \"shack:73x2\" is not "
                                         "host:port");
        QTest::newRow("a web address")
            << QByteArray("http://127.0.0.1:7391/")
            << QStringLiteral(
                   "conf.ini: FLDIGI \"http://127.0.0.1:7391/\" is not host:port; "
                   "write the host and port alone, as in FLDIGI = 127.0.0.1:7362, "
                   "without http:// or a path");
    }
    void reportsAnAddressItCannotRead() {
        QFETCH(QByteArray, address);
        QFETCH(QString, status);
        WindowHarness harness;
        harness.write(QStringLiteral("conf.ini"), "FLDIGI=" + address + "\n");
        MainWindow* window = harness.start();
        QVERIFY(window);
        QVERIFY(!Action(window, "MnuFollowFldigi")->isChecked());
        QCOMPARE(StatusLine(window)->text(), status);
    }

    // A peer that answers, but not so that it can be read, is not said to answer; one that
    // sends more than CW carries is no longer followed, and the box holds none of it.
    void statusLineSaysWhatIsWrongWithAPeer() {
        FakeFldigi fldigi;
        WindowHarness harness;
        MainWindow* window = StartAnswered(harness, fldigi);
        QVERIFY(window);
        const QString at = FldigiAt(fldigi);
        fldigi.answerInstead = [](QTcpSocket* socket, const QString&, const QByteArray&) {
            socket->write(
                "HTTP/1.1 307 Temporary Redirect\r\nLocation: http://10.1.2.3/\r\n"
                "Content-Length: 0\r\n\r\n");
        };
        QTRY_COMPARE(StatusLine(window)->text(),
                     QStringLiteral("fldigi at %1 answers, but its answers cannot be read: HTTP "
                                    "307 Temporary Redirect to http://10.1.2.3/, a redirect, "
                                    "which is not followed")
                         .arg(at));

        fldigi.answerInstead = {};
        fldigi.pane += QByteArray(64 * 1024, 'x');
        QTRY_VERIFY(StatusLine(window)->text().startsWith(
            QStringLiteral("Stopped following %1: its text grew by 65536 bytes at once").arg(at)));
        QVERIFY(StatusLine(window)->text().endsWith(
            QStringLiteral("Check that FLDIGI names the fldigi that decodes the CW, then follow "
                           "it again.")));
        QVERIFY(!Action(window, "MnuFollowFldigi")->isChecked());
        QCOMPARE(Input(window)->toPlainText(), QString());

        Action(window, "MnuFollowFldigi")->trigger();
        QTRY_COMPARE(StatusLine(window)->text(), QStringLiteral("fldigi at %1 answers").arg(at));
        QVERIFY(Decodes(fldigi, window, " S1 5A 8C 8B 8D", QStringLiteral("S1 5A 8C 8B 8D")));
    }

    // Text that arrives while following is off is not appended later; what comes after
    // turning it on again is, on a line of its own after the operator's text. What the operator
    // types at the end of fldigi's line goes on a line of its own too.
    void turnsFollowingOffAndOnForTheRun() {
        FakeFldigi fldigi;
        WindowHarness harness;
        MainWindow* window = StartFollowing(harness, fldigi);
        QVERIFY(window);
        QTRY_VERIFY(StatusLine(window)->text().endsWith(QStringLiteral("answers")));
        fldigi.pane += "VVV S1";
        QTRY_COMPARE(Input(window)->toPlainText(), QStringLiteral("VVV\nS1"));

        QAction* follow = Action(window, "MnuFollowFldigi");
        follow->trigger();
        QVERIFY(!follow->isChecked());
        QCOMPARE(window->liveCopy()->follower()->state(), PaneFollower::State::Off);
        fldigi.pane += " 5A 8C 8B 8D";
        QTest::keyClicks(Input(window), QStringLiteral(" pass 2"));

        follow->trigger();
        QTRY_VERIFY(StatusLine(window)->text().endsWith(QStringLiteral("answers")));
        fldigi.pane += " S2 8A 40 41 0C";
        QTRY_COMPARE(Input(window)->toPlainText(),
                     QStringLiteral("VVV\nS1\n pass 2\nS2 8A 40 41 0C"));
    }

    // fldigi answers in any mode: out of CW the status says there is nothing to copy, with the
    // mode's name, and says fldigi answers again once it is back in CW.
    void saysWhenFldigiIsNotInCw() {
        FakeFldigi fldigi;
        WindowHarness harness;
        MainWindow* window = StartAnswered(harness, fldigi);
        QVERIFY(window);
        fldigi.mode = "BPSK31";
        QTRY_COMPARE(StatusLine(window)->text(),
                     QStringLiteral("fldigi is in BPSK31, not CW: nothing to copy"));
        fldigi.mode = "CW";
        QTRY_COMPARE(StatusLine(window)->text(),
                     QStringLiteral("fldigi at %1 answers").arg(FldigiAt(fldigi)));
        QVERIFY2(fldigi.violations.isEmpty(), qPrintable(fldigi.violations.join(u"; ")));
    }

    // The operator reading or editing elsewhere keeps caret and selection; one at the end
    // follows the new text.
    void leavesTheOperatorsCaretAndSelection() {
        FakeFldigi fldigi;
        WindowHarness harness;
        MainWindow* window = StartFollowing(harness, fldigi);
        QVERIFY(window);
        QPlainTextEdit* box = Input(window);
        Paste(window, QStringLiteral("note one\nnote two"));
        QTRY_VERIFY(StatusLine(window)->text().endsWith(QStringLiteral("answers")));

        QTextCursor selection(box->document());
        selection.setPosition(5);
        selection.setPosition(17, QTextCursor::KeepAnchor);  // "one\nnote two", to the end
        box->setTextCursor(selection);
        fldigi.pane += "S1 5A 8C 8B 8D";
        QTRY_COMPARE(box->toPlainText(), QStringLiteral("note one\nnote two\nS1 5A 8C 8B 8D"));
        QCOMPARE(box->textCursor().anchor(), 5);
        QCOMPARE(box->textCursor().position(), 17);

        box->moveCursor(QTextCursor::End);
        fldigi.pane += " S2";
        QTRY_COMPARE(box->toPlainText(), QStringLiteral("note one\nnote two\nS1 5A 8C 8B 8D\nS2"));
        QVERIFY(box->textCursor().atEnd());
    }

    // The chart stays on the operator's channel while frames arrive; the operator's own edit
    // returns it to channel 5.
    void chosenChannelStaysWhileFramesArrive_data() {
        QTest::addColumn<bool>("chosenBefore");
        QTest::newRow("chosen before following") << true;
        QTest::newRow("chosen during following") << false;
    }

    void chosenChannelStaysWhileFramesArrive() {
        QFETCH(bool, chosenBefore);
        FakeFldigi fldigi;
        WindowHarness harness;
        MainWindow* window = StartAnswered(harness, fldigi);
        QVERIFY(window);
        if (chosenBefore) ChannelButton(window, 8)->click();
        QVERIFY(Decodes(fldigi, window, "VVV S2 8A 40 41 0C", "VVV\nS2 8A 40 41 0C"));
        if (!chosenBefore) ChannelButton(window, 8)->click();
        for (int frame = 1; frame <= 20; ++frame) {
            fldigi.pane +=
                (frame % 2 ? " S1 " : " S2 ") + QByteArray::number(frame + 16, 16) + " 8C 8B 8D";
            QTRY_COMPARE(Count(window, S1) + Count(window, S2), frame + 1);
            QVERIFY2(ChannelButton(window, 8)->isChecked(), qPrintable(QString::number(frame)));
            QCOMPARE(ChartFrame(window)->title(), QStringLiteral("Solar Curr [mA]"));
        }
        QCOMPARE(ChartRows(window).size(), Count(window, S2));
        QCOMPARE(ChartRows(window).size(), 11);

        Input(window)->moveCursor(QTextCursor::Start);
        QTest::keyClick(Input(window), Qt::Key_Return);
        QVERIFY(ChannelButton(window, 5)->isChecked());
        QCOMPARE(ChartFrame(window)->title(), QStringLiteral("Batt Ch #4 [V]"));
    }

    // A note typed at the end while a frame arrives byte by byte goes on a line of its own; the
    // frame is completed on its line, and fldigi's next frame goes after the note.
    void typingDuringAFrameKeepsFrameAndNoteWhole() {
        FakeFldigi fldigi;
        WindowHarness harness;
        MainWindow* window = StartAnswered(harness, fldigi);
        QVERIFY(window);
        BeaconTextBox* box = Input(window);
        QVERIFY(Decodes(fldigi, window, "VVV S1 62", "VVV\nS1 62"));
        QVERIFY(box->textCursor().atEnd());
        QTest::keyClick(box, Qt::Key_Space);
        QVERIFY(Decodes(fldigi, window, " 8C", "VVV\nS1 62 8C\n "));
        QTest::keyClick(box, 'Q');
        QVERIFY(Decodes(fldigi, window, " 8B", "VVV\nS1 62 8C 8B\n Q"));
        QTest::keyClick(box, 'S');
        QVERIFY(Decodes(fldigi, window, " 8D", "VVV\nS1 62 8C 8B 8D\n QS"));
        QTest::keyClick(box, 'B');
        QCOMPARE(box->toPlainText(), QStringLiteral("VVV\nS1 62 8C 8B 8D\n QSB"));
        QCOMPARE(Count(window, S1), 1);

        QVERIFY(Decodes(fldigi, window, " S2 8A 40 41 0C",
                        "VVV\nS1 62 8C 8B 8D\n QSB\nS2 8A 40 41 0C"));
        QTest::keyClick(box, '!');
        QCOMPARE(box->toPlainText(), QStringLiteral("VVV\nS1 62 8C 8B 8D\n QSB!\nS2 8A 40 41 0C"));
        // The note is the operator's: one Undo takes back the last key.
        box->undo();
        QCOMPARE(box->toPlainText(), QStringLiteral("VVV\nS1 62 8C 8B 8D\n QSB\nS2 8A 40 41 0C"));
    }

    // Until it can no longer complete, an arriving frame is shown as arriving, not as a line
    // that was not read.
    void anArrivingFrameIsReadOnceComplete() {
        FakeFldigi fldigi;
        WindowHarness harness;
        MainWindow* window = StartAnswered(harness, fldigi);
        QVERIFY(window);
        const QString arriving =
            QStringLiteral("Still arriving from fldigi: read once the line is complete.");
        const QList<QPair<QByteArray, QString>> pieces{
            {"S1 62 8C", "S1 62 8C"}, {" 8", "S1 62 8C 8"}, {"B 8", "S1 62 8C 8B 8"}};
        for (const auto& [piece, shown] : pieces) {
            QVERIFY(Decodes(fldigi, window, piece, shown));
            QVERIFY(!Wavy(window, 0));
            QCOMPARE(TooltipOnLine(window, 0), arriving);
            QVERIFY2(!StatusLine(window)->text().contains("not read"),
                     qPrintable(StatusLine(window)->text()));
        }
        fldigi.pane += "D";
        QTRY_COMPARE(Count(window, S1), 1);
        QVERIFY(TooltipOnLine(window, 0).startsWith("S1 frame 1, shown in the Telemetry readout."));

        // A frame that a new tag cuts short can no longer complete: it is read, and marked.
        QVERIFY(Decodes(fldigi, window, " S2 8A 40 S1 5A", "S1 62 8C 8B 8D\nS2 8A 40\nS1 5A"));
        QTRY_VERIFY(Wavy(window, 1));
        QVERIFY(!Wavy(window, 2));
        QVERIFY2(StatusLine(window)->text().startsWith("1 S1 · 0 S2 frames · 1 line not read"),
                 qPrintable(StatusLine(window)->text()));
    }

    // "saved" stands while fldigi's text arrives, and goes with the operator's next edit.
    void savedStaysUntilTheOperatorsEdit() {
        FakeFldigi fldigi;
        WindowHarness harness;
        MainWindow* window = StartAnswered(harness, fldigi);
        QVERIFY(window);
        QVERIFY(Decodes(fldigi, window, "VVV", "VVV"));
        QTest::mouseClick(ScreenshotButton(window), Qt::LeftButton);
        const QString saved = harness.path("kestrin_08032016.bmp") + " saved";
        QCOMPARE(StatusLine(window)->text(), saved);
        QVERIFY(Decodes(fldigi, window, " S1 5A 8C 8B 8D S2 8A 40 41 0C",
                        "VVV\nS1 5A 8C 8B 8D\nS2 8A 40 41 0C"));
        QCOMPARE(StatusLine(window)->text(), saved);
        QTest::keyClick(Input(window), Qt::Key_Return);
        QCOMPARE(StatusLine(window)->text(),
                 QStringLiteral("1 S1 · 1 S2 frames · fldigi at %1 answers").arg(FldigiAt(fldigi)));
    }

    // Too long for the field, the status line loses its end, fldigi's state, not the beginning
    // of the caret line's note.
    void aLongStatusLineLosesItsEnd() {
        FakeFldigi fldigi;
        WindowHarness harness;
        MainWindow* window = StartAnswered(harness, fldigi);
        QVERIFY(window);
        Paste(window, QStringLiteral("S1 5A 8C 8B"));
        QLineEdit* status = StatusLine(window);
        QVERIFY(status->text().startsWith(
            "Not read as a frame: 6 hexadecimal digits after S1, a frame has 8."));
        QVERIFY(status->text().endsWith("answers"));
        QVERIFY(status->fontMetrics().horizontalAdvance(status->text()) > status->width());
        // The field shows the text from its cursor on.
        QCOMPARE(status->cursorPosition(), 0);
    }

    // fldigi started again writes its banner into the new pane; it is no copy.
    void fldigisBannerIsNotCopy() {
        FakeFldigi fldigi;
        WindowHarness harness;
        MainWindow* window = StartAnswered(harness, fldigi);
        QVERIFY(window);
        QVERIFY(Decodes(fldigi, window, "VVV", "VVV"));
        const QByteArray rule(48, '=');
        fldigi.pane = "\n" + rule + "\nRead macros from: /home/op/.fldigi/macros/macros.mdf\n" +
                      rule + "\nQX0QX S1 5A 8C 8B 8D";
        QTRY_COMPARE(Input(window)->toPlainText(), QStringLiteral("VVV\nQX0QX\nS1 5A 8C 8B 8D"));
    }

    // Each line from fldigi carries the UTC time its last character came.
    void framesCarryTheirArrivalTimes() {
        FakeFldigi fldigi;
        WindowHarness harness;
        MainWindow* window = StartAnswered(harness, fldigi);
        QVERIFY(window);
        const QDateTime before = QDateTime::currentDateTimeUtc();
        QVERIFY(Decodes(fldigi, window, "S1 5A 8C", "S1 5A 8C"));
        const QDateTime during = QDateTime::currentDateTimeUtc();
        QVERIFY(!Model(window)->Received({0, 0}).isValid());  // still arriving
        QVERIFY(Decodes(fldigi, window, " 8B 8D", "S1 5A 8C 8B 8D"));
        const QDateTime received = Model(window)->Received({0, 0});
        QVERIFY(received.isValid());
        QCOMPARE(received.timeSpec(), Qt::UTC);
        QVERIFY(received >= during && received <= QDateTime::currentDateTimeUtc());
        QVERIFY(before <= during);
        // Typed lines have none.
        Input(window)->moveCursor(QTextCursor::End);
        QTest::keyClicks(Input(window), QStringLiteral(" QSB"));
        QVERIFY(!Model(window)->Received({1, 0}).isValid());
        QCOMPARE(Model(window)->Received({0, 0}), received);
    }

    // A cleared pane starts a new stream: what was held back is written, and the new text
    // starts on a line of its own.
    void startsANewLineWhenThePaneIsCleared() {
        FakeFldigi fldigi;
        WindowHarness harness;
        MainWindow* window = StartFollowing(harness, fldigi);
        QVERIFY(window);
        QTRY_VERIFY(StatusLine(window)->text().endsWith(QStringLiteral("answers")));
        fldigi.pane += "QX0QX S1 5A 8C";
        QTRY_COMPARE(Input(window)->toPlainText(), QStringLiteral("QX0QX\nS1 5A 8C"));
        fldigi.pane = "8B 8D VVV";
        QTRY_COMPARE(Input(window)->toPlainText(), QStringLiteral("QX0QX\nS1 5A 8C\n8B 8D VVV"));
    }
};

QTEST_MAIN(LiveCopyTest)
#include "live_copy_test.moc"
