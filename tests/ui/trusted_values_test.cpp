// Values the operator can trust: a value read from a doubtful byte looks doubtful in the readout,
// the chart and the copied values; the line meant is offered and changed only by a click; the
// shipped sample table says that it is one.
#include <QAccessible>
#include <QContextMenuEvent>
#include <QMenu>
#include <QScatterSeries>
#include <QTest>
#include <QTextBlock>

#include "core/conversion_table.h"
#include "window_harness.h"

using namespace kestrin;
using namespace kestrin::ui;
using namespace kestrin::ui::test;

namespace {

// Slot 1 of S1 has bytes 1 and 4 doubtful, slot 1 of S2 byte 2.
const QString DoubtfulCopy = QStringLiteral(
    "S1 6I 8C 8B 8T\n"
    "S2 8A 4O 41 0C\n"
    "S2 8B 42 43 0D\n");

// The doubtful points the chart rings, as a series of its own.
QScatterSeries* DoubtfulPoints(const MainWindow* window) {
    // Looks the series up by object name rather than by position, so it does not matter where
    // among the chart's series the rings are added; qobject_cast gives null if a series of that
    // name is not a scatter series.
    for (QAbstractSeries* series : Chart(window)->chart()->series()) {
        if (series->objectName() == QLatin1String("DoubtfulPoints"))
            return qobject_cast<QScatterSeries*>(series);
    }
    // Stops the whole run instead of returning null, so every caller can use the result without
    // checking it.
    qFatal("the chart has no doubtful points");
}

// Where row r's point stands in the chart view's viewport.
QPoint PointOfRow(const MainWindow* window, int row) {
    // Rows are counted from 1 and series points from 0, so row 21 maps to point 20.
    QChartView* view = Chart(window);
    const QPointF inChart =
        view->chart()->mapToPosition(Series(window)->at(row - 1), Series(window));
    // mapToPosition gives chart-item coordinates; going through the scene and back with the view's
    // mapFromScene gives viewport coordinates, the space that mouse and help events for the
    // viewport use.
    return view->mapFromScene(view->chart()->mapToScene(inChart));
}

// Sends the viewport the same tooltip event a hover over row's point would raise, and returns the
// tooltip text, or an empty string when none is shown.
QString ChartTooltip(const MainWindow* window, int row) {
    QWidget* viewport = Chart(window)->viewport();
    const QPoint at = PointOfRow(window, row);
    // Hides any tooltip left from an earlier row, so a stale one is never read as this row's
    // answer.
    QToolTip::hideText();
    QHelpEvent event(QEvent::ToolTip, at, viewport->mapToGlobal(at));
    // sendEvent delivers at once, so the tooltip's state can be read straight after it.
    QApplication::sendEvent(viewport, &event);
    return QToolTip::isVisible() ? QToolTip::text() : QString();
}

// Whether a clear red stands within a few pixels of a point of the chart as drawn.
bool RedNear(const QImage& image, const QPoint& at) {
    // Scans a 15 by 15 square, seven pixels each way, which is wide enough to meet a hollow ring's
    // outline around the point's centre.
    for (int y = at.y() - 7; y <= at.y() + 7; ++y) {
        for (int x = at.x() - 7; x <= at.x() + 7; ++x) {
            // Skips pixels off the image, so a point near an edge of the viewport is still checked
            // safely.
            if (!image.rect().contains(x, y)) continue;
            const QColor c = image.pixelColor(x, y);
            // Only a strongly red pixel counts: (200, 40, 40) does, while a pink (200, 100, 100)
            // or a dark red (120, 20, 20) does not.
            if (c.red() > 150 && c.green() < 80 && c.blue() < 80) return true;
        }
    }
    return false;
}

QString ChartDescription(const MainWindow* window) {
    // Reads the chart view's accessible description, which a screen reader would announce; the
    // interface is assumed to exist for the view.
    return QAccessible::queryAccessibleInterface(Chart(window))->text(QAccessible::Description);
}

// Opens the input box's context menu on a line, as a right click there does.
QMenu* OpenInputMenu(const MainWindow* window, int line) {
    BeaconTextBox* box = Input(window);
    // The cursor rectangle at the start of the block, moved 4 pixels right, lands on the line's
    // first character rather than on the margin before it.
    const QPoint at =
        box->cursorRect(QTextCursor(box->document()->findBlockByNumber(line))).center() +
        QPoint(4, 0);
    QContextMenuEvent click(QContextMenuEvent::Mouse, at, box->viewport()->mapToGlobal(at));
    QApplication::sendEvent(box->viewport(), &click);
    QMenu* menu = nullptr;
    // The menu is a popup that may show only after the event returns, so this polls for it until
    // it appears or qWaitFor's timeout runs out.
    const bool opened = QTest::qWaitFor([&menu] {
        menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        return menu != nullptr;
    });
    // Null when no menu opened, which the tests check with QVERIFY before using it.
    return opened ? menu : nullptr;
}

QAction* ChangeToAction(const QMenu* menu) {
    // Finds the action by object name, so a menu that offers no line meant gives null.
    return menu->findChild<QAction*>(QStringLiteral("MnuChangeToLineMeant"));
}

QByteArray SampleTable() {
    // The sample table's own header comes first, so the program reads the file as the shipped
    // sample.
    QByteArray table(kestrin::SampleTableHeader.data(),
                     static_cast<qsizetype>(kestrin::SampleTableHeader.size()));
    const QByteArray rows = TestTable();
    // mid from the first newline keeps that newline and drops the test table's header line, so
    // exactly one header stands above the rows.
    return table + rows.mid(rows.indexOf('\n'));  // the test table's rows under the sample's header
}

QString CopiedValues(const MainWindow* window) {
    // Ctrl+C goes to the focused widget, so the chart must have focus before the key is sent.
    Chart(window)->setFocus();
    QTest::keyClick(Chart(window), Qt::Key_C, Qt::ControlModifier);
    return QApplication::clipboard()->text();
}

}  // namespace

// QtTest runs each private slot as a test and calls cleanup after each one, passed or failed.
class TrustedValuesTest : public QObject {
    Q_OBJECT

  private slots:
    void cleanup() {
        // Undoes the dark palette the dark data row sets, so later tests start from the default
        // palette.
        QApplication::setPalette(QPalette());
        // Closes a menu left open by a failed test, so the next test's popup search does not find
        // that old menu.
        if (QWidget* popup = QApplication::activePopupWidget()) popup->close();
    }

    void aDoubtfulFrameMarksExactlyItsDoubtfulValues() {
        WindowHarness harness;
        MainWindow* window = harness.start();
        Paste(window, DoubtfulCopy);
        // Box 2 takes no doubtful byte, so its text colour is the plain one the others are
        // measured against.
        const QColor plain = ValueBox(window, 2)->palette().color(QPalette::Text);
        const QString s1 = QStringLiteral(
            "Doubtful: byte 1 '6I' read as 6: 'I' is not a hexadecimal digit; byte 4 '8T' read "
            "as 8: 'T' is not a hexadecimal digit.\nline 1: S1 6I 8C 8B 8T");
        const QString s2 = QStringLiteral(
            "Doubtful: byte 2 '4O' read as 4: 'O' is not a hexadecimal digit.\nline 2: S2 8A 4O "
            "41 0C");
        // Index 0 is filler so that expected[i] belongs to box i: boxes 1 and 4 carry S1's
        // doubtful bytes, box 6 S2's.
        const QList<QString> expected{{}, s1, {}, {}, s1, {}, s2, {}, {}};
        for (int i = 1; i <= 8; ++i) {
            QLineEdit* box = ValueBox(window, i);
            const QColor text = box->palette().color(QPalette::Text);
            QCOMPARE(box->toolTip(), expected[i]);
            QCOMPARE(box->accessibleDescription(), expected[i]);
            if (expected[i].isEmpty()) {
                QCOMPARE(text, plain);
            } else {
                // hue() is 0 for red and -1 for greys and black, so a plain text colour can never
                // pass this check.
                QVERIFY2(text.hue() == 0 && text.saturation() > 200, qPrintable(text.name()));
            }
        }
        QCOMPARE(plain, QColor(Qt::black));
        // The chosen channel's yellow stays under the red.
        QCOMPARE(ValueBox(window, 5)->palette().color(QPalette::Base), QColor(0xFF, 0xFF, 0xC0));
        // Clicking channel 6 moves the yellow highlight from box 5 to box 6, which is also a
        // doubtful box.
        ChannelButton(window, 6)->click();
        QCOMPARE(ValueBox(window, 6)->palette().color(QPalette::Base), QColor(0xFF, 0xFF, 0xC0));
        // The red on box 6 must be the same red as box 1's, which stands on a plain background.
        QCOMPARE(ValueBox(window, 6)->palette().color(QPalette::Text),
                 ValueBox(window, 1)->palette().color(QPalette::Text));
        QCOMPARE(ValueBox(window, 5)->palette().color(QPalette::Base), QColor(Qt::white));

        // Once the line is right, its values are plain again.
        Input(window)->setPlainText(QStringLiteral("S1 61 8C 8B 8E\nS2 8A 40 41 0C"));
        for (int i = 1; i <= 8; ++i) {
            QCOMPARE(ValueBox(window, i)->palette().color(QPalette::Text), plain);
            QCOMPARE(ValueBox(window, i)->toolTip(), QString());
        }
    }

    void doubtfulColoursKeepTheirContrast_data() {
        // Each row runs the test once, with the default palette and with the dark one.
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }

    void doubtfulColoursKeepTheirContrast() {
        QFETCH(bool, dark);
        if (dark) QApplication::setPalette(DarkPalette());
        WindowHarness harness;
        MainWindow* window = harness.start();
        Paste(window, DoubtfulCopy);
        ChannelButton(window, 6)->click();  // a doubtful value on the yellow highlight too
        // Boxes 1, 4 and 6 are the doubtful ones, and box 6 also has the highlight after the
        // click.
        for (const int i : {1, 4, 6}) {
            const QPalette palette = ValueBox(window, i)->palette();
            QVERIFY2(Contrast(palette.color(QPalette::Text), palette.color(QPalette::Base)) >= 4.5,
                     qPrintable(QString::number(i)));
        }
        const QColor ring = DoubtfulPoints(window)->pen().color();
        // Channel 6 is shown, and only S2's first frame has a doubtful byte that it reads, so
        // there is one ring.
        QCOMPARE(DoubtfulPoints(window)->count(), 1);
        QVERIFY(Contrast(ring, Chart(window)->chart()->backgroundBrush().color()) >= 4.5);
    }

    void aDoubtfulPointHasItsOwnMarkerAtAHundredFrames() {
        WindowHarness harness;
        MainWindow* window = harness.start();
        QString copy;
        // i is both the line number and the frame number: frame 21 has a doubtful byte 1, frame 50
        // a doubtful byte 2, and frame 60 has frame 50's value read surely.
        for (int i = 1; i <= 100; ++i) {
            if (i == 21) {
                copy += QStringLiteral("S2 9O 49 49 18\n");  // byte 1 doubtful: 2.790 V
            } else if (i == 50) {
                copy += QStringLiteral("S2 8A 4O 41 0C\n");  // byte 2 doubtful: -23 C
            } else if (i == 60) {
                copy += QStringLiteral("S2 8A 04 41 0C\n");  // the same -23 C, read sure
            } else {
                copy += QStringLiteral("S2 8A 40 41 0C\n");
            }
        }
        Paste(window, copy);
        QCOMPARE(ChartRows(window).size(), 100);
        QVERIFY(!Series(window)->pointsVisible());  // too many rows for the line's markers
        QScatterSeries* doubtful = DoubtfulPoints(window);
        QVERIFY(doubtful->isVisible());
        // On the battery channel only frame 21 is doubtful; frame 50's doubtful byte 2 is not one
        // it reads.
        QCOMPARE(doubtful->points(), QList<QPointF>{QPointF(21, 2.79)});
        QVERIFY(doubtful->markerSize() >= 8);
        QCOMPARE(doubtful->brush().style(), Qt::NoBrush);  // hollow
        // Drawn: red around the doubtful point, none around a sure one.
        QTRY_VERIFY(RedNear(Chart(window)->viewport()->grab().toImage(), PointOfRow(window, 21)));
        // Frame 30 is an ordinary sure frame, so red near it would mean rings are drawn where they
        // do not belong.
        QVERIFY(!RedNear(Chart(window)->viewport()->grab().toImage(), PointOfRow(window, 30)));

        QCOMPARE(ChartTooltip(window, 21),
                 QStringLiteral("Batt Ch #4 frame 21: 2.790 V, doubtful\nbyte 1 '9O' read as 9: "
                                "'O' is not a hexadecimal digit\nline 21: S2 9O 49 49 18"));
        QCOMPARE(ChartTooltip(window, 22),
                 QStringLiteral("Batt Ch #4 frame 22: 4.080 V\nline 22: S2 8A 40 41 0C"));
        QCOMPARE(ChartDescription(window),
                 QStringLiteral("Batt Ch #4 [V], 100 frames, 1 doubtful, minimum 2.790 V "
                                "(doubtful), maximum 4.080 V, last 4.080 V"));

        // Channel 6 reads byte 2: frame 50 is its doubtful one, and its minimum is also a sure
        // frame's value.
        ChannelButton(window, 6)->click();
        // Frame 60 reads -23 surely, so the minimum in the description below is not marked
        // doubtful even though frame 50 has the same value.
        QCOMPARE(DoubtfulPoints(window)->points(), QList<QPointF>{QPointF(50, -23)});
        QCOMPARE(ChartDescription(window),
                 QStringLiteral("Temp Batt A [C], 100 frames, 1 doubtful, minimum -23.000 C, "
                                "maximum 11.500 C, last 7.000 C"));
        // With only the doubtful line left, minimum, maximum and last are all the one doubtful
        // value, and each is marked.
        Input(window)->setPlainText(QStringLiteral("S2 8A 4O 41 0C"));
        // Channel 6 is clicked again after each new text, before its chart is read.
        ChannelButton(window, 6)->click();
        QCOMPARE(ChartDescription(window),
                 QStringLiteral("Temp Batt A [C], 1 frame, 1 doubtful, minimum -23.000 C "
                                "(doubtful), maximum -23.000 C (doubtful), last -23.000 C "
                                "(doubtful)"));

        // The same value read sure loses its ring.
        Input(window)->setPlainText(QStringLiteral("S2 8A 04 41 0C"));
        ChannelButton(window, 6)->click();
        // "04" read surely gives the same -23 as "4O" read as 4, so the only difference is the
        // missing ring.
        QCOMPARE(ChartRows(window), QList<QPointF>{QPointF(1, -23)});
        QVERIFY(DoubtfulPoints(window)->points().isEmpty());
    }

    void copyValuesTellsTheDoubtfulByte() {
        WindowHarness harness;
        MainWindow* window = harness.start();
        Paste(window, QStringLiteral("S2 8A 40 41 0C\nS2 9O 49 49 18\nS2 8B 4O 41 0C\n"));
        QCOMPARE(CopiedValues(window), QStringLiteral("line\tframe\tBatt Ch #4 [V]\tdoubtful\n"
                                                      "1\t1\t4.08\t\n"
                                                      "2\t2\t2.79\t1\n"
                                                      "3\t3\t4.09\t\n"));
        ChannelButton(window, 6)->click();
        QCOMPARE(CopiedValues(window), QStringLiteral("line\tframe\tTemp Batt A [C]\tdoubtful\n"
                                                      "1\t1\t7\t\n"
                                                      "2\t2\t11.5\t\n"
                                                      "3\t3\t-23\t2\n"));
    }

    void theLineMeantIsOfferedAndChangedAsOneStep() {
        WindowHarness harness;
        MainWindow* window = harness.start();
        QVERIFY(window);
        const QString copy = QStringLiteral("QX0QX de QX0QX\nSI 58 8C 8B 8C\nS1 6I 8C 8B 8T");
        Paste(window, copy);
        BeaconTextBox* box = Input(window);
        QCOMPARE(TooltipOnLine(window, 1),
                 QStringLiteral("Not read as a frame: tag 'SI': S1? Correct the tag.\n"
                                "Meant: S1 58 8C 8B 8C (right-click to change the line)."));
        // Neither a plain line nor a line without one obvious reading offers a change.
        for (const int line : {0, 2}) {
            QMenu* menu = OpenInputMenu(window, line);
            QVERIFY(menu);
            QVERIFY(ChangeToAction(menu) == nullptr);
            menu->close();
        }

        QMenu* menu = OpenInputMenu(window, 1);
        QVERIFY(menu);
        QAction* change = ChangeToAction(menu);
        QVERIFY(change);
        // The offered change comes first in the menu, where a right click leaves the pointer.
        QCOMPARE(menu->actions().first(), change);
        QCOMPARE(change->text(), QStringLiteral("Change to 'S1 58 8C 8B 8C'"));
        // Opening the menu only offers the change; the text stays as pasted until the action is
        // triggered.
        QCOMPARE(box->toPlainText(), copy);  // offered, not made
        change->trigger();
        menu->close();
        QCOMPARE(box->toPlainText(),
                 QStringLiteral("QX0QX de QX0QX\nS1 58 8C 8B 8C\nS1 6I 8C 8B 8T"));
        // 58 read as hexadecimal is 88, so box 1 now shows the corrected line's first byte.
        QCOMPARE(ValueBox(window, 1)->text(), QStringLiteral("88"));  // now the first S1 frame
        // The change is one undo step, so a single undo gives back the whole copy and box 1's
        // value 6 from the 6I line.
        box->undo();  // one step back is the copy as it was
        QCOMPARE(box->toPlainText(), copy);
        QCOMPARE(ValueBox(window, 1)->text(), QStringLiteral("6"));
        box->redo();
        QCOMPARE(box->document()->findBlockByNumber(1).text(), QStringLiteral("S1 58 8C 8B 8C"));
    }

    // The corrected line is the frame that was received, so it keeps its time, and Undo gives
    // the line as received back with it.
    void aReceivedLineChangedToTheLineMeantKeepsItsTime() {
        WindowHarness harness;
        MainWindow* window = harness.start();
        QVERIFY(window);
        const QDateTime at(QDate(2024, 3, 14), QTime(19, 41, 7, 123), Qt::UTC);
        Model(window)->AppendLines({{QStringLiteral("S2 8A 4O 41 0C"), at}});
        const kestrin::LinePlace line{0, 0};
        QCOMPARE(Model(window)->Received(line), at);
        QMenu* menu = OpenInputMenu(window, 0);
        QVERIFY(menu);
        QVERIFY(ChangeToAction(menu));
        ChangeToAction(menu)->trigger();
        menu->close();
        // The doubtful 4O is replaced by 40, the line meant.
        QCOMPARE(Model(window)->LineText(line), QStringLiteral("S2 8A 40 41 0C"));
        QCOMPARE(Model(window)->Received(line), at);
        // The empty tooltip shows channel 6's value is no longer doubtful.
        QCOMPARE(ValueBox(window, 6)->toolTip(), QString());
        // Undo on the input box restores the line's received text, and its time stays the same.
        Input(window)->undo();
        QCOMPARE(Model(window)->LineText(line), QStringLiteral("S2 8A 4O 41 0C"));
        QCOMPARE(Model(window)->Received(line), at);
    }

    void theSampleTableSaysSoAndNamesTheFileToReplace() {
        WindowHarness harness;
        // The table is written before start, so it is read when the window opens.
        harness.write(QStringLiteral("kestrin_conv.csv"), SampleTable());
        MainWindow* window = harness.start();
        QVERIFY(window);
        // Native separators make the path match what the window shows, with backslashes on
        // Windows.
        const QString file = QDir::toNativeSeparators(harness.path("kestrin_conv.csv"));
        const QString notice = QStringLiteral("Made-up sample calibration: replace ") + file;
        QCOMPARE(StatusLine(window)->text(), notice);
        // Only while the box is empty: then the summary, and the notice again once it is empty.
        Paste(window, QStringLiteral("S1 5A 8C 8B 8D"));
        // Once the box has text, the status line gives the frame count in place of the notice.
        QCOMPARE(StatusLine(window)->text(), QStringLiteral("1 S1 · 0 S2 frames"));
        Input(window)->clear();
        QCOMPARE(StatusLine(window)->text(), notice);

        window->ShowInfo();
        QVERIFY(InfoWindow());
        const QLabel* label = Find<QLabel>(InfoWindow(), QStringLiteral("SampleTableNotice"));
        QVERIFY(label->isVisible());
        QVERIFY2(label->text().contains("made up") && label->text().contains(file),
                 qPrintable(label->text()));
        // The label's bottom-right corner lies inside the info window, so the notice is not cut
        // off.
        QVERIFY(
            InfoWindow()->rect().contains(label->mapTo(InfoWindow(), label->rect().bottomRight())));
        QVERIFY(Contrast(label->palette().color(QPalette::WindowText),
                         InfoWindow()->palette().color(QPalette::Window)) >= 4.5);
        InfoWindow()->close();
    }

    // Installed, the program folder holds a link to the table kept with the settings: the file
    // to replace is the one linked to.
    void theNoticeNamesTheFileALinkLeadsTo() {
        WindowHarness harness;
        const QString settings = QDir(harness.root.path()).filePath(QStringLiteral("etc"));
        QDir().mkpath(settings);
        const QString table = QDir(settings).filePath(QStringLiteral("kestrin_conv.csv"));
        // QFile::link does not overwrite an existing file, so the harness's table is removed to
        // make room for the link.
        QFile::remove(harness.path("kestrin_conv.csv"));
        QFile written(table);
        QVERIFY(written.open(QIODevice::WriteOnly));
        written.write(SampleTable());
        written.close();
        QVERIFY(QFile::link(table, harness.path("kestrin_conv.csv")));
        MainWindow* window = harness.start();
        QVERIFY(window);
        // The notice names the file the link leads to, not the link in the program folder.
        QCOMPARE(StatusLine(window)->text(),
                 QStringLiteral("Made-up sample calibration: replace ") +
                     QDir::toNativeSeparators(table));
    }

    void aRealTableShowsNoNotice() {
        WindowHarness harness;
        MainWindow* window = harness.start();
        QVERIFY(window);
        // The harness's own table is not the sample, so the status line shows the empty-box hint
        // instead of a notice.
        QCOMPARE(StatusLine(window)->text(), EmptyBoxHint);
        window->ShowInfo();
        QVERIFY(InfoWindow());
        // No notice label is made at all, not one that is merely hidden.
        QVERIFY(InfoWindow()->findChild<QLabel*>(QStringLiteral("SampleTableNotice")) == nullptr);
        InfoWindow()->close();
    }
};

// QTEST_MAIN supplies main, which creates the QApplication these widgets need and runs every slot;
// the moc include is needed because the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TrustedValuesTest)
#include "trusted_values_test.moc"
