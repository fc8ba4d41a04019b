// The window by keyboard alone and in a dark theme, as a new operator tries it.
#include <QMenu>
#include <QMenuBar>
#include <QSignalSpy>
#include <QTest>

#include "window_harness.h"

using namespace kestrin;
using namespace kestrin::ui;
using namespace kestrin::ui::test;

namespace {

const QString ExamplePaste = QStringLiteral("S1 5A 8C 8B 8D\nS2 8A 40 41 0C");
const QColor PaleYellow(255, 255, 192);

QString Caption(QString text) {
    return text.remove(QLatin1Char('&'));
}

}  // namespace

class KeyboardThemeTest : public QObject {
    Q_OBJECT

  private slots:
    void cleanup() { QApplication::setPalette(QPalette()); }

    void arrowKeysChooseTheChannel() {
        WindowHarness harness;
        MainWindow* window = harness.startActive();
        QVERIFY(window);
        Paste(window, ExamplePaste);
        Input(window)->setFocus();
        // Tab leaves the box, unchanged, for the option group at its switched-on button.
        QTest::keyClick(Input(window), Qt::Key_Tab);
        QCOMPARE(Input(window)->toPlainText(), ExamplePaste);
        QCOMPARE(QApplication::focusWidget(), ChannelButton(window, 5));

        QTest::keyClick(ChannelButton(window, 5), Qt::Key_Up);  // "Batt Ch #3" stands above
        QVERIFY(ChannelButton(window, 4)->isChecked());
        QVERIFY(!ChannelButton(window, 5)->isChecked());
        QCOMPARE(ValueBox(window, 4)->palette().color(QPalette::Base), PaleYellow);
        QCOMPARE(ChartFrame(window)->title(), QStringLiteral("Batt Ch #3 [V]"));

        // The arrows go through the buttons in channel order, from the last to the first.
        for (const Qt::Key key :
             {Qt::Key_Right, Qt::Key_Down, Qt::Key_Down, Qt::Key_Right, Qt::Key_Down})
            QTest::keyClick(QApplication::focusWidget(), key);
        QVERIFY(ChannelButton(window, 1)->isChecked());
        QCOMPARE(ChartFrame(window)->title(), QStringLiteral("RSSI"));
        QCOMPARE(QApplication::focusWidget(), ChannelButton(window, 1));

        // The group is one stop: Tab goes on to the value boxes, Shift+Tab back to the input.
        QTest::keyClick(ChannelButton(window, 1), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), ValueBox(window, 1));
        QTest::keyClick(ValueBox(window, 1), Qt::Key_Backtab);
        QCOMPARE(QApplication::focusWidget(), ChannelButton(window, 1));
        QTest::keyClick(ChannelButton(window, 1), Qt::Key_Backtab);
        QCOMPARE(QApplication::focusWidget(), Input(window));
    }

    void spaceSwitchesOnTheFocusedChannel() {
        WindowHarness harness;
        MainWindow* window = harness.startActive();
        QVERIFY(window);
        // Before the first decode no button is on; Tab still reaches the group.
        Input(window)->setFocus();
        QTest::keyClick(Input(window), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), ChannelButton(window, 1));
        QVERIFY(!ChannelButton(window, 1)->isChecked());
        QTest::keyClick(ChannelButton(window, 1), Qt::Key_Space);
        QVERIFY(ChannelButton(window, 1)->isChecked());
        QCOMPARE(ChartFrame(window)->title(), QStringLiteral("RSSI"));
    }

    void menusHaveAccessKeys() {
        WindowHarness harness;
        MainWindow* window = harness.startActive();
        QVERIFY(window);
        auto* file = window->menuBar()->findChild<QMenu*>(names::FileMenu);
        auto* exit = window->menuBar()->findChild<QAction*>(names::ExitItem);
        auto* info = window->menuBar()->findChild<QAction*>(names::InfoMenu);
        QCOMPARE(Caption(file->title()), QStringLiteral("File"));
        QCOMPARE(Caption(exit->text()), QStringLiteral("Exit"));
        QCOMPARE(Caption(info->text()), QStringLiteral("Info"));

        Input(window)->setFocus();
        QTest::keyClick(Input(window), Qt::Key_F, Qt::AltModifier);
        QTRY_VERIFY(file->isVisible());
        QCOMPARE(Input(window)->toPlainText(), QString());  // no "f" typed
        exit->disconnect();  // the test reads the key; it does not end the program
        QSignalSpy exits(exit, &QAction::triggered);
        QTest::keyClick(file, Qt::Key_X);
        QCOMPARE(exits.count(), 1);

        QTest::keyClick(Input(window), Qt::Key_I, Qt::AltModifier);
        QTRY_VERIFY(InfoWindow() != nullptr);
        Info* infoWindow = InfoWindow();
        QVERIFY(QTest::qWaitForWindowActive(infoWindow));
        QTest::keyClick(infoWindow, Qt::Key_Escape);
        QTRY_VERIFY(InfoWindow() == nullptr);
    }

    void menusUseTheSystemMenuFont() {
        WindowHarness harness;
        MainWindow* window = harness.start();
        QCOMPARE(window->menuBar()->font(), QApplication::font(window->menuBar()));
        QVERIFY(!window->menuBar()->font().bold());
        QVERIFY(ChartFrame(window)->font().bold());  // the window font stays the frame's
    }

    void darkThemeKeepsTextReadable() {
        QApplication::setPalette(DarkPalette());
        WindowHarness harness;
        MainWindow* window = harness.start();
        Paste(window, ExamplePaste);
        QList<QWidget*> boxes{Input(window), StatusLine(window)};
        for (int i = 1; i <= 8; ++i) boxes << ValueBox(window, i);
        for (QWidget* box : boxes) {
            const double contrast = Contrast(box->palette().color(QPalette::Text),
                                             box->palette().color(QPalette::Base));
            QVERIFY2(contrast >= 4.5,
                     qPrintable(QStringLiteral("%1: %2").arg(box->objectName()).arg(contrast)));
        }
    }

    void chartKeepsItsEdgeMarkersWholeAndInventsNoScale() {
        WindowHarness harness;
        MainWindow* window = harness.start();
        // Batt Ch #4 of 0x64 and 0x78 is 3.7 and 3.9: round numbers the axis would end on.
        Paste(window, "S2 64 40 41 0C\nS2 78 40 41 0C");
        QValueAxis* values = Axis(window, Qt::Vertical);
        QVERIFY(values->min() < 3.7 && values->max() > 3.9);
        QVERIFY(values->labelsVisible());
        QVERIFY(Axis(window, Qt::Horizontal)->isTitleVisible());

        Input(window)->clear();
        QVERIFY(ChartRows(window).isEmpty());
        QVERIFY(!values->labelsVisible());
        QVERIFY(!values->isGridLineVisible());
        QVERIFY(!Axis(window, Qt::Horizontal)->labelsVisible());
        // The row axis's title would be squeezed to an ellipsis in the empty plot.
        QVERIFY(!Axis(window, Qt::Horizontal)->isTitleVisible());
    }
};

QTEST_MAIN(KeyboardThemeTest)
#include "keyboard_theme_test.moc"
