// A live pass as the operator follows it: the readout on the newest frames while a receiver
// runs, the choice of it kept between runs, and the newest line kept in view.
#include <QAction>
#include <QDialog>
#include <QMenuBar>
#include <QScrollBar>
#include <QSettings>
#include <QTest>

#include "fake_fldigi.h"
#include "window_harness.h"

using namespace kestrin;
using namespace kestrin::ui;
using kestrin::live::test::FakeFldigi;
using namespace kestrin::ui::test;

namespace {

QAction* Action(const MainWindow* window, const char* name) {
    return window->findChild<QAction*>(QString::fromLatin1(name));
}

// A window following the stand-in fldigi, once fldigi answers.
MainWindow* StartAnswered(WindowHarness& harness, const FakeFldigi& fldigi) {
    harness.write(QStringLiteral("conf.ini"),
                  QStringLiteral("FLDIGI=127.0.0.1:%1").arg(fldigi.port()).toLatin1());
    MainWindow* window = harness.startActive();
    if (window == nullptr ||
        !QTest::qWaitFor([&] { return StatusLine(window)->text().endsWith("answers"); }))
        return nullptr;
    return window;
}

// An S1 frame whose RSSI (its first byte) is `rssi`.
QByteArray S1(int rssi) {
    return QStringLiteral(" S1 %1 8C 8B 8D").arg(rssi, 2, 16, QChar('0')).toUpper().toLatin1();
}

// fldigi copies more; true once the box's last line is `last`.
bool Arrives(FakeFldigi& fldigi, const MainWindow* window, const QByteArray& text,
             const QString& last) {
    fldigi.pane += text;
    return QTest::qWaitFor(
        [&] { return Input(window)->document()->lastBlock().text() == last.trimmed(); });
}

bool NewestLineInView(const MainWindow* window) {
    const QScrollBar* bar = Input(window)->verticalScrollBar();
    return bar->value() == bar->maximum();
}

QWidget* NewFramesHint(const MainWindow* window) {
    return Find<QWidget>(window, QStringLiteral("NewFramesBelow"));
}

}  // namespace

class PassViewTest : public QObject {
    Q_OBJECT

  private slots:
    // While fldigi is followed the readout shows the newest complete frames, never the line
    // still arriving; the operator's edit and the end of following bring back the first.
    void readoutShowsTheNewestFramesWhileReceiving() {
        FakeFldigi fldigi;
        WindowHarness harness;
        MainWindow* window = StartAnswered(harness, fldigi);
        QVERIFY(window);
        QVERIFY(Action(window, "MnuShowNewestFrames")->isChecked());
        QVERIFY(Arrives(fldigi, window, "VVV" + S1(22) + " S2 8A 40 41 0C" + S1(30),
                        QString::fromLatin1(S1(30))));
        QCOMPARE(ValueBox(window, 1)->text(), QStringLiteral("30"));
        QVERIFY(TooltipOnLine(window, 3).contains("shown in the Telemetry readout"));
        QVERIFY(!TooltipOnLine(window, 1).contains("shown in the Telemetry readout"));
        // Half a frame is not read yet: the newest complete one stays.
        QVERIFY(Arrives(fldigi, window, " S1 2A 8C", QStringLiteral("S1 2A 8C")));
        QCOMPARE(ValueBox(window, 1)->text(), QStringLiteral("30"));
        QVERIFY(Arrives(fldigi, window, " 8B 8D", QStringLiteral("S1 2A 8C 8B 8D")));
        QCOMPARE(ValueBox(window, 1)->text(), QStringLiteral("42"));

        // The operator's own edit: the first frames, until fldigi copies again.
        QTest::keyClicks(Input(window), QStringLiteral(" QSB"));
        QCOMPARE(ValueBox(window, 1)->text(), QStringLiteral("22"));
        QVERIFY(Arrives(fldigi, window, S1(50), QString::fromLatin1(S1(50))));
        QCOMPARE(ValueBox(window, 1)->text(), QStringLiteral("50"));

        // Following stopped: the first frames at once.
        Action(window, "MnuFollowFldigi")->trigger();
        QTRY_COMPARE(ValueBox(window, 1)->text(), QStringLiteral("22"));
        QVERIFY(TooltipOnLine(window, 1).contains("shown in the Telemetry readout"));
    }

    // The operator's choice is explicit, takes effect at once and is kept for the next run.
    void newestFramesAreTheOperatorsChoiceKeptBetweenRuns() {
        FakeFldigi fldigi;
        WindowHarness harness;
        MainWindow* window = StartAnswered(harness, fldigi);
        QVERIFY(window);
        QVERIFY(Arrives(fldigi, window, S1(1) + S1(2), QString::fromLatin1(S1(2))));
        QCOMPARE(ValueBox(window, 1)->text(), QStringLiteral("2"));
        QAction* newest = Action(window, "MnuShowNewestFrames");
        newest->trigger();
        QVERIFY(!newest->isChecked());
        QCOMPARE(ValueBox(window, 1)->text(), QStringLiteral("1"));
        QVERIFY(Arrives(fldigi, window, S1(3), QString::fromLatin1(S1(3))));
        QCOMPARE(ValueBox(window, 1)->text(), QStringLiteral("1"));

        harness.stop();
        MainWindow* again = harness.start();
        QVERIFY(again);
        QVERIFY(!Action(again, "MnuShowNewestFrames")->isChecked());
        Action(again, "MnuShowNewestFrames")->trigger();
        QVERIFY(QSettings(harness.preferencesFile, QSettings::IniFormat)
                    .value(QStringLiteral("readout/newestFramesWhileReceiving"))
                    .toBool());
    }

    // The newest line stays in view through a note typed mid-pass; moving the caret up stops
    // that, a hint says that frames wait below, and End goes to them.
    void boxKeepsTheNewestLineInViewUntilTheOperatorMovesAway() {
        FakeFldigi fldigi;
        WindowHarness harness;
        MainWindow* window = StartAnswered(harness, fldigi);
        QVERIFY(window);
        BeaconTextBox* box = Input(window);
        box->setFocus();
        for (int frame = 1; frame <= 12; ++frame) {
            QVERIFY(Arrives(fldigi, window, S1(frame), QString::fromLatin1(S1(frame))));
            QVERIFY2(NewestLineInView(window), qPrintable(QString::number(frame)));
        }
        QVERIFY(box->verticalScrollBar()->maximum() > 0);
        QTest::keyClicks(box, QStringLiteral(" QSB"));
        for (int frame = 13; frame <= 20; ++frame) {
            QVERIFY(Arrives(fldigi, window, S1(frame), QString::fromLatin1(S1(frame))));
            QVERIFY2(NewestLineInView(window), qPrintable(QString::number(frame)));
        }
        QVERIFY(!NewFramesHint(window)->isVisible());

        QTest::keyClick(box, Qt::Key_Home, Qt::ControlModifier);
        QCOMPARE(box->verticalScrollBar()->value(), 0);
        QVERIFY(Arrives(fldigi, window, S1(21), QString::fromLatin1(S1(21))));
        QCOMPARE(box->verticalScrollBar()->value(), 0);
        QVERIFY(box->textCursor().atStart());
        QVERIFY(NewFramesHint(window)->isVisible());

        QTest::keyClick(box, Qt::Key_End);
        QVERIFY(box->textCursor().atEnd());
        QVERIFY(NewestLineInView(window));
        QVERIFY(!NewFramesHint(window)->isVisible());
        QVERIFY(Arrives(fldigi, window, S1(22), QString::fromLatin1(S1(22))));
        QVERIFY(NewestLineInView(window));
        QVERIFY(box->textCursor().atEnd());

        // Scrolled up, the view stays; the hint's click brings the newest line back.
        box->verticalScrollBar()->setValue(0);
        QVERIFY(Arrives(fldigi, window, S1(23), QString::fromLatin1(S1(23))));
        QCOMPARE(box->verticalScrollBar()->value(), 0);
        QTRY_VERIFY(NewFramesHint(window)->isVisible());
        QTest::mouseClick(NewFramesHint(window), Qt::LeftButton);
        QVERIFY(NewestLineInView(window));
        QVERIFY(box->textCursor().atEnd());
    }

    // The pass's commands have keys, shown in the box's menu; the menu bar keeps File and Info.
    void thePassesCommandsHaveKeys() {
        WindowHarness harness;
        MainWindow* window = harness.startActive();
        QVERIFY(window);
        for (const auto& [name, key] :
             {std::pair{"MnuDecodeRecording", "Ctrl+R"}, std::pair{"MnuListenSoundCard", "Ctrl+L"},
              std::pair{"MnuFollowFldigi", "Ctrl+F"}, std::pair{"MnuOpenKeptCopy", "Ctrl+O"}}) {
            QAction* action = Action(window, name);
            QVERIFY2(action, name);
            QCOMPARE(action->shortcut(), QKeySequence(QString::fromLatin1(key)));
            QVERIFY(action->isShortcutVisibleInContextMenu());
        }
        QCOMPARE(window->menuBar()->actions().size(), 2);
        // While the box is empty the status line says where the commands are.
        QCOMPARE(StatusLine(window)->text(), EmptyBoxHint);
        Paste(window, QStringLiteral("73"));
        QCOMPARE(StatusLine(window)->text(), QStringLiteral("0 S1 · 0 S2 frames"));
        Input(window)->clear();
        QCOMPARE(StatusLine(window)->text(), EmptyBoxHint);

        Input(window)->setFocus();
        harness.openPath.clear();
        QTest::keyClick(Input(window), Qt::Key_O, Qt::ControlModifier);
        QCOMPARE(harness.openFolder, harness.passesFolder);  // Open a kept copy asked
        QTest::keyClick(Input(window), Qt::Key_R, Qt::ControlModifier);
        QTRY_VERIFY(window->findChild<QDialog*>(QStringLiteral("RecordingDialog")));
    }
};

QTEST_MAIN(PassViewTest)
#include "pass_view_test.moc"
