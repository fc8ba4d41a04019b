// Getting the decoded values out of the window: the chart's points tell their frame and line,
// a click finds the line, and the context menu copies the values.
#include <QAccessible>
#include <QHelpEvent>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <QToolTip>

#include "window_harness.h"

using namespace kestrin::ui;
using namespace kestrin::ui::test;

namespace {

const QString Copy = QStringLiteral(
    "pass 2, 19:43\n"
    "S1 5A 8C 8B 8D\n"
    "S2 8A 40 41 0C\n"
    "QX0QX de QX0QX\n"
    "S2 8B 42 43 0D\n"
    "S1 5B 8C 8B 8D\n"
    "S2 8C 44 45 0E\n");

// Where row r's point stands in the chart view's viewport.
QPoint PointOfRow(const Form1* window, int row) {
    QChartView* view = Chart(window);
    const QPointF point = Series(window)->at(row - 1);
    const QPointF inChart = view->chart()->mapToPosition(point, Series(window));
    return view->mapFromScene(view->chart()->mapToScene(inChart));
}

QString TooltipAt(const Form1* window, const QPoint& at) {
    QWidget* viewport = Chart(window)->viewport();
    QToolTip::hideText();
    QHelpEvent event(QEvent::ToolTip, at, viewport->mapToGlobal(at));
    QApplication::sendEvent(viewport, &event);
    return QToolTip::isVisible() ? QToolTip::text() : QString();
}

}  // namespace

class FramesOutTest : public QObject {
    Q_OBJECT

  private slots:
    void cleanup() { QLocale::setDefault(QLocale::c()); }

    void pointsTellTheirFrameValueAndLine() {
        WindowHarness harness;
        Form1* window = harness.start();
        Paste(window, Copy);
        QCOMPARE(TooltipAt(window, PointOfRow(window, 2)),
                 QStringLiteral("Batt Ch #4 frame 2: 4.090 V\nline 5: S2 8B 42 43 0D"));
        // Away from the points the chart keeps its own tooltip.
        QCOMPARE(TooltipAt(window, PointOfRow(window, 2) + QPoint(0, 40)),
                 QStringLiteral("graphical value"));

        ChannelButton(window, 1)->click();
        QCOMPARE(TooltipAt(window, PointOfRow(window, 1)),
                 QStringLiteral("RSSI frame 1: 90\nline 2: S1 5A 8C 8B 8D"));
    }

    void clickingAPointFindsItsLine() {
        WindowHarness harness;
        Form1* window = harness.startActive();
        QVERIFY(window);
        Paste(window, Copy);
        QTest::mouseClick(Chart(window)->viewport(), Qt::LeftButton, {}, PointOfRow(window, 3));
        const QTextCursor caret = Input(window)->textCursor();
        QCOMPARE(caret.blockNumber(), 6);
        QCOMPARE(caret.positionInBlock(), 0);
        QCOMPARE(QApplication::focusWidget(), Input(window));
    }

    void screenReadersHearTheSeries() {
        WindowHarness harness;
        Form1* window = harness.start();
        QAccessibleInterface* chart = QAccessible::queryAccessibleInterface(Chart(window));
        Paste(window, Copy);
        QCOMPARE(chart->text(QAccessible::Description),
                 QStringLiteral("Batt Ch #4 [V], 3 frames, minimum 4.080 V, maximum 4.100 V, "
                                "last 4.100 V"));
        Input(window)->clear();
        QCOMPARE(chart->text(QAccessible::Description),
                 QStringLiteral("Batt Ch #4 [V], no frames"));
    }

    void copyValuesGivesTheChartedSeries_data() {
        QTest::addColumn<QLocale>("locale");
        QTest::addColumn<QString>("expected");
        QTest::newRow("English")
            << QLocale(QLocale::English, QLocale::UnitedStates)
            << "line\tframe\tBatt Ch #4 [V]\n3\t1\t4.08\n5\t2\t4.09\n7\t3\t4.1\n";
        QTest::newRow("German")
            << QLocale(QLocale::German, QLocale::Germany)
            << "line\tframe\tBatt Ch #4 [V]\n3\t1\t4,08\n5\t2\t4,09\n7\t3\t4,1\n";
    }

    void copyValuesGivesTheChartedSeries() {
        QFETCH(QLocale, locale);
        QFETCH(QString, expected);
        QLocale::setDefault(locale);
        WindowHarness harness;
        Form1* window = harness.start();
        Paste(window, Copy);
        QApplication::clipboard()->clear();
        // Ctrl+C with the chart focused.
        Chart(window)->setFocus();
        QTest::keyClick(Chart(window), Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QApplication::clipboard()->text(), expected);
    }

    void copyValuesKeepsToTheHundredChartedFrames() {
        WindowHarness harness;
        Form1* window = harness.start();
        QString text;
        for (int i = 0; i < 120; ++i)
            text += QStringLiteral("S1 %1 8C 8B 8D\n").arg(i, 2, 16, QChar('0'));
        Paste(window, text);
        ChannelButton(window, 1)->click();
        Chart(window)->setFocus();
        QTest::keyClick(Chart(window), Qt::Key_C, Qt::ControlModifier);
        const QStringList rows = QApplication::clipboard()->text().split('\n', Qt::SkipEmptyParts);
        QCOMPARE(rows.size(), 101);
        QCOMPARE(rows.first(), QStringLiteral("line\tframe\tRSSI"));
        QCOMPARE(rows.last(), QStringLiteral("100\t100\t99"));
    }

    void theContextMenuOpensByKeyboard() {
        WindowHarness harness;
        Form1* window = harness.startActive();
        QVERIFY(window);
        Paste(window, Copy);
        Chart(window)->setFocus();
        QStringList captions;
        // The menu runs its own loop: read it and close it from inside.
        QTimer::singleShot(0, window, [&captions] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (menu == nullptr) return;
            for (const QAction* action : menu->actions()) captions << action->text();
            menu->close();
        });
        QTest::keyClick(Chart(window), Qt::Key_F10, Qt::ShiftModifier);
        QCOMPARE(captions,
                 (QStringList{"Copy values", "Copy all frames", "Save all frames as CSV…"}));
    }
};

QTEST_MAIN(FramesOutTest)
#include "frames_out_test.moc"
