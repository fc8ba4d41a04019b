/*
 * Drives the main window through a WindowHarness as a Qt Test suite. Each slot starts a fresh
 * window and feeds it beacon text by paste, typing, setPlainText or cursor edits, then checks the
 * value boxes, channel buttons, box colours, chart rows and chart title. The helpers below read
 * the eight value boxes and find menu actions by object name. cleanup runs after every slot and
 * resets the default locale. One randomised test compares the window's frame stores with a
 * separate DecodeBeaconText of the box's whole text, and a data-driven test checks the single
 * critical message that start-up shows for each kind of bad conversion table.
 */
#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QLineSeries>
#include <QMenuBar>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPointer>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>
#include <QValueAxis>
#include <random>

#include "core/decoder.h"

#include "window_harness.h"

using namespace kestrin;
using namespace kestrin::ui;
using namespace kestrin::ui::test;

namespace {

// One S1 and one S2 line; the tests below show the S1 frame filling boxes 1 to 4 and the S2 frame
// filling boxes 5 to 8.
const QString ExamplePaste = QStringLiteral("S1 5A 8C 8B 8D\nS2 8A 40 41 0C");
// Base colour of every value box except the one whose channel is checked.
const QColor White(255, 255, 255);
// Base colour of the box whose channel button is checked.
const QColor PaleYellow(255, 255, 192);

// Value boxes are numbered 1 to 8, as ValueBox takes them, so the list comes back in box order.
QStringList Boxes(const MainWindow* window) {
    QStringList texts;
    for (int i = 1; i <= 8; ++i) texts << ValueBox(window, i)->text();
    return texts;
}

// The highlight is checked on the palette's Base role, the background of a line edit.
QColor BoxColour(const MainWindow* window, int index) {
    return ValueBox(window, index)->palette().color(QPalette::Base);
}

// Searches only the menu bar's children, so an action of that name elsewhere, or none at all,
// gives null.
QAction* MenuAction(MainWindow* window, const char* name) {
    return window->menuBar()->findChild<QAction*>(QString::fromLatin1(name));
}

}  // namespace

class MainWindowTest : public QObject {
    Q_OBJECT

  private slots:
    // QLocale::setDefault outlasts a slot, so germanDecimalMark's German comma would otherwise
    // change the expected text of every later test.
    void cleanup() { QLocale::setDefault(QLocale::c()); }

    void startsEmpty() {
        WindowHarness harness;
        MainWindow* window = harness.start();
        QVERIFY(window);
        QCOMPARE(window->windowTitle(),
                 QStringLiteral("Kestrin-2/-3 CW Telemetry Decoder (QX0QX)"));
        QCOMPARE(window->centralWidget()->size(), QSize(663, 516));
        // The listing has 256 entries before any text is decoded.
        QCOMPARE(window->listing().size(), 256);
        QCOMPARE(Boxes(window), QStringList(8, QString()));
        QCOMPARE(ChartFrame(window)->title(), QString());
        // Channel labels show even with no frames; only the units and values wait for a decode.
        QCOMPARE(ChannelButton(window, 8)->text(), QStringLiteral("Solar Curr"));
        QCOMPARE(UnitLabel(window, 1)->text(), QString());
        // No channel is chosen until a decode picks one.
        for (int i = 1; i <= 8; ++i) QVERIFY(!ChannelButton(window, i)->isChecked());
    }

    // The window icon is compiled in as pixels: a wrong pixel format would show it in wrong
    // colours or not at all.
    void windowIconKeepsThePicturesColours() {
        WindowHarness harness;
        MainWindow* window = harness.start();
        QVERIFY(window);
        // Two sizes are checked, so the icon must keep its colours and its transparent corner
        // after scaling too.
        for (const int size : {32, 64}) {
            const QImage icon = window->windowIcon().pixmap(QSize(size, size), 1.0).toImage();
            QCOMPARE(icon.size(), QSize(size, size));
            // At 32 px the sampled point is x 1, y 16; at 64 px it is x 2, y 32, so both sample
            // the left edge at mid-height.
            QCOMPARE(icon.pixelColor(size / 32, size / 2), QColor(0x12, 0x35, 0x5b));
            QCOMPARE(icon.pixelColor(0, 0).alpha(), 0);  // the rounded corner
        }
    }

    void examplePasteFillsReadoutAndChart() {
        WindowHarness harness;
        MainWindow* window = harness.start();
        // Counting textChanged shows that the paste arrives as one edit, not as one per character
        // or per line.
        QSignalSpy changes(Input(window), &QPlainTextEdit::textChanged);
        Paste(window, ExamplePaste);
        QCOMPARE(changes.count(), 1);  // one paste, one decode run

        // S1 fills boxes 1 to 4 and S2 fills boxes 5 to 8, as aKindWithoutFramesShowsBlankBoxes
        // confirms.
        QCOMPARE(Boxes(window), (QStringList{"90", "4.100", "4.090", "4.110", "4.080", "7.000",
                                             "7.500", "12.000"}));
        // With no click, decoding chooses channel 5, and only its box gets the pale yellow.
        QVERIFY(ChannelButton(window, 5)->isChecked());
        QCOMPARE(BoxColour(window, 5), PaleYellow);
        QCOMPARE(BoxColour(window, 4), White);
        QCOMPARE(ChartFrame(window)->title(), QStringLiteral("Batt Ch #4 [V]"));
        // One S2 frame gives one point: x is the frame's number (1) and y is channel 5's value,
        // 4.08.
        QCOMPARE(ChartRows(window), (QList<QPointF>{QPointF(1, 4.08)}));

        // What a screen reader announces for a value box.
        QAccessibleInterface* box = QAccessible::queryAccessibleInterface(ValueBox(window, 5));
        // A screen reader gets the channel's label with its unit as the name, which is the same
        // text as the chart title.
        QCOMPARE(box->text(QAccessible::Name), QStringLiteral("Batt Ch #4 [V]"));
        QCOMPARE(box->text(QAccessible::Value), QStringLiteral("4.080"));
    }

    void clickingAChannelChartsItUntilTheNextKeystroke() {
        WindowHarness harness;
        MainWindow* window = harness.start();
        // A second S2 frame gives channel 7 a second chart point.
        Paste(window, ExamplePaste + "\nS2 8A 42 43 0C");
        QRadioButton* option7 = ChannelButton(window, 7);
        // The click lands 8 px from the left edge at mid-height, on the radio button's indicator.
        QTest::mouseClick(option7, Qt::LeftButton, {}, QPoint(8, option7->height() / 2));

        QVERIFY(option7->isChecked());
        QVERIFY(!ChannelButton(window, 5)->isChecked());
        // Choosing a channel moves the highlight: exactly one box is pale yellow.
        for (int i = 1; i <= 8; ++i) QCOMPARE(BoxColour(window, i), i == 7 ? PaleYellow : White);
        QCOMPARE(ChartFrame(window)->title(), QStringLiteral("Temp Batt B [C]"));
        // x counts the S2 frames (1, 2); y is channel 7's reading from each of them.
        QCOMPARE(ChartRows(window), (QList<QPointF>{QPointF(1, 7.5), QPointF(2, 8.5)}));

        // Any keystroke in the input, here a space, puts the choice back on channel 5.
        QTest::keyClick(Input(window), Qt::Key_Space);
        QVERIFY(ChannelButton(window, 5)->isChecked());
        QCOMPARE(BoxColour(window, 7), White);
        QCOMPARE(BoxColour(window, 5), PaleYellow);
        QCOMPARE(ChartFrame(window)->title(), QStringLiteral("Batt Ch #4 [V]"));
    }

    void readoutChangesAtTheTenthSignificantCharacter() {
        WindowHarness harness;
        MainWindow* window = harness.start();
        Input(window)->setFocus();
        // Nine significant characters: "s1" plus three full bytes and one digit, so the frame is
        // not complete and box 1 stays blank.
        QTest::keyClicks(Input(window), QStringLiteral("s1 5a 8c 8b 8"));
        QCOMPARE(ValueBox(window, 1)->text(), QString());
        // The tenth character completes S1 and four two-digit bytes; lower-case input is read the
        // same as upper case.
        QTest::keyClicks(Input(window), QStringLiteral("d"));
        QCOMPARE(ValueBox(window, 1)->text(), QStringLiteral("90"));
        // An eleventh character turns the last byte into "8d0", the line no longer reads as a
        // frame, and the box blanks again.
        QTest::keyClicks(Input(window), QStringLiteral("0"));
        QCOMPARE(ValueBox(window, 1)->text(), QString());
    }

    void aKindWithoutFramesShowsBlankBoxes() {
        WindowHarness harness;
        MainWindow* window = harness.start();
        Paste(window, ExamplePaste);
        // Replacing the whole text with only an S2 frame blanks the S1 boxes instead of keeping
        // their earlier values.
        Input(window)->setPlainText(QStringLiteral("S2 8A 40 41 0C"));
        QCOMPARE(Boxes(window), (QStringList{"", "", "", "", "4.080", "7.000", "7.500", "12.000"}));
        // Button labels stay even when their kind has no frames.
        QCOMPARE(ChannelButton(window, 1)->text(), QStringLiteral("RSSI"));

        // Clearing the text blanks all eight boxes and empties the chart.
        Input(window)->clear();
        QCOMPARE(Boxes(window), QStringList(8, QString()));
        QVERIFY(ChartRows(window).isEmpty());
    }

    void chartKeepsToTheFramesOfTheChannelsKind() {
        WindowHarness harness;
        MainWindow* window = harness.start();
        QString text = NumberedS1Frames(120);
        text += QStringLiteral("S2 8A 40 41 0C\nS2 8A 40 41 0D\n");
        Paste(window, text);
        // The default channel, 5, reads S2, so only the two S2 frames are charted even though 120
        // S1 frames are present.
        QCOMPARE(ChartRows(window).size(), 2);

        // Channel 1 reads S1, so the chart switches to the S1 frames.
        window->SelectChannel(1);
        const QList<QPointF> rows = ChartRows(window);
        // The 120 pasted S1 frames give 100 rows, frames 1 to 100, with RSSI values 0 to 99.
        QCOMPARE(rows.size(), 100);
        QCOMPARE(rows.first(), QPointF(1, 0));
        QCOMPARE(rows.last(), QPointF(100, 99));
        QCOMPARE(ChartFrame(window)->title(), QStringLiteral("RSSI"));
        // The horizontal axis must reach at least 100 so that the last point is not cut off.
        QVERIFY(Axis(window, Qt::Horizontal)->max() >= 100);
    }

    // Whatever the edit (typing, deleting across lines, pasting, undo, line separators), the
    // stores hold what decoding the box's whole plain text gives.
    void editsDecodeAsTheWholeText() {
        WindowHarness harness;
        MainWindow* window = harness.start();
        BeaconTextBox* box = Input(window);
        const QStringList pieces = {"S1 5A 8C 8B 8D\n",
                                    "\n",
                                    "\ns2 8a 40 41 0c",
                                    "note ",
                                    "8D",
                                    " ",
                                    "S2",
                                    QString(QChar::LineSeparator) + "S1 01 02 03 04",
                                    QString(QChar::Nbsp),
                                    "\r\nS1 01 02 03 04\n",
                                    "S2 8A 40 41 0C\nS1 5A 8C 8B 8D\n"};
        // A fixed seed makes every run perform the same 600 edits, so a failure repeats.
        std::mt19937 random(2016);
        int mostFrames = 0;
        for (int edit = 0; edit < 600; ++edit) {
            QTextCursor cursor(box->document());
            // characterCount includes the final paragraph separator, so subtracting one gives the
            // text length; positions 0 to length are all valid.
            const int length = box->document()->characterCount() - 1;
            cursor.setPosition(static_cast<int>(random() % static_cast<unsigned>(length + 1)));
            // Cases 0 and 1 insert a piece (a third of the edits), 2 deletes up to 19 characters,
            // 3 pastes two frames, 4 undoes, and 5 presses Return.
            switch (random() % 6) {
                case 0:
                case 1:
                    cursor.insertText(
                        pieces[static_cast<int>(random() % static_cast<unsigned>(pieces.size()))]);
                    break;
                case 2:
                    // The selection end is clamped to length, so a deletion near the end never
                    // runs past the text.
                    cursor.setPosition(
                        std::min(length, cursor.position() + static_cast<int>(random() % 20)),
                        QTextCursor::KeepAnchor);
                    cursor.removeSelectedText();
                    break;
                case 3:
                    // Paste acts at the box's own cursor, so setting the cursor first makes the
                    // paste land at the random position.
                    box->setTextCursor(cursor);
                    Paste(window, pieces[0] + "\n" + pieces[2] + "\n");
                    break;
                case 4:
                    box->undo();
                    break;
                default:
                    box->setTextCursor(cursor);
                    QTest::keyClick(box, Qt::Key_Return);
                    break;
            }
            // A separate store decoded with the window's own conversion table, so any difference
            // can only come from how the edits were decoded.
            kestrin::Module1 whole;
            whole.ConvTable = window->module().ConvTable;
            const QByteArray text = box->toPlainText().toUtf8();
            kestrin::DecodeBeaconText(
                whole.Frames, whole.ConvTable,
                std::string_view(text.constData(), static_cast<std::size_t>(text.size())));
            const kestrin::FrameStores& shown = window->module().Frames;
            // Records the largest total frame count, for the check after the loop.
            mostFrames = std::max(mostFrames, whole.Frames[kestrin::FrameKind::S1].count +
                                                  whole.Frames[kestrin::FrameKind::S2].count);
            // Expects one reading per text block, that is, one per line, including empty ones.
            QCOMPARE(static_cast<int>(window->copy().readings().size()),
                     box->document()->blockCount());
            for (const kestrin::FrameKind kind : kestrin::FrameKinds) {
                QCOMPARE(shown[kind].count, whole.Frames[kind].count);
                // Compares slots 1 to count, but at most the first 100.
                for (int slot = 1; slot <= std::min(whole.Frames[kind].count, 100); ++slot)
                    QVERIFY(*shown[kind].Slot(slot) == *whole.Frames[kind].Slot(slot));
            }
        }
        // Without enough frames, matching stores could come from near-empty text and prove little.
        QVERIFY(mostFrames > 20);
    }

    void germanDecimalMark() {
        // Set before start(), which builds the window, so the window uses the German decimal
        // comma.
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        WindowHarness harness;
        MainWindow* window = harness.start();
        Paste(window, ExamplePaste);
        // Decimal values take the comma; the integer 90 is unchanged.
        QCOMPARE(ValueBox(window, 2)->text(), QStringLiteral("4,100"));
        QCOMPARE(ValueBox(window, 1)->text(), QStringLiteral("90"));
        // The listing follows the locale too, and drops trailing zeros (4,1; 0,56) where the boxes
        // show three decimals.
        QVERIFY(window->listing().contains(QStringLiteral("140 | 4,1 | 0,56 | 45 | 140")));
    }

    void droppingTextInsertsNothing() {
        WindowHarness harness;
        MainWindow* window = harness.start();
        QMimeData mime;
        mime.setText(ExamplePaste);
        // Drag and drop events go to the viewport, the widget that QPlainTextEdit receives them
        // on.
        QWidget* target = Input(window)->viewport();
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &mime, Qt::LeftButton,
                              Qt::NoModifier);
        QApplication::sendEvent(target, &enter);
        QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &drop);
        // After a full enter-and-drop sequence the box is still empty.
        QCOMPARE(Input(window)->toPlainText(), QString());
    }

    void startUpEndsOnABadTable_data() {
        QTest::addColumn<QByteArray>("table");  // empty: no file at all
        QTest::addColumn<QString>("reason");
        QTest::addColumn<QString>("remedy");
        // With the file removed and nothing written, start-up must report that it cannot open the
        // file.
        QTest::newRow("missing") << QByteArray()
                                 << "cannot open the file: No such file or directory"
                                 << "must be a readable file named kestrin_conv.csv in";
        QTest::newRow("few fields") << QByteArray("h\r\na;1;1;1;1;1\r\na;2;2\r\n")
                                    << "line 3: 3 fields, at least 6 are needed"
                                    << "Each line needs at least 6 fields separated by ';'.";
        // 256 is one past the highest row index the loader accepts.
        QTest::newRow("index") << QByteArray("h\r\na;256;1;1;1;1")
                               << "line 2: row index 256 is outside 0 to 255"
                               << "a number from 0 to 255";
        QTest::newRow("header only") << QByteArray("h\r\n") << "the file ends after its header line"
                                     << "one line per raw byte";
        // An empty line after the last row is an error of its own, not skipped.
        QTest::newRow("empty last line")
            << QByteArray("h\r\na;1;1;1;1;1\r\n\r\n") << "line 3: the line is empty"
            << "Remove the empty line at the end of the file.";
        // A comma in a numeric field gets its own message rather than a generic parse error.
        QTest::newRow("decimal comma") << QByteArray("h\r\na;140;4,102;0;45;0\r\n")
                                       << "line 2: field 3 '4,102' has a decimal comma"
                                       << "needs '.' as decimal mark";
    }

    void startUpEndsOnABadTable() {
        QFETCH(QByteArray, table);
        QFETCH(QString, reason);
        QFETCH(QString, remedy);
        WindowHarness harness;
        // Removes any table already at that path, so the missing row starts with no file and the
        // others with only the bytes written here.
        QFile::remove(harness.path("kestrin_conv.csv"));
        if (!table.isEmpty()) harness.write("kestrin_conv.csv", table);

        // Start-up fails with exit code 1 and shows exactly one critical message box.
        QCOMPARE(RunProgram(harness.services(), harness.passSetup()), 1);
        QCOMPARE(harness.messages.size(), 1);
        QCOMPARE(harness.messages[0].icon, QMessageBox::Critical);
        // The message must show the table's full path with native separators, so it can be found
        // on disk.
        QVERIFY2(harness.messages[0].text.contains(
                     QDir::toNativeSeparators(harness.path("kestrin_conv.csv"))),
                 qPrintable(harness.messages[0].text));
        QVERIFY2(harness.messages[0].text.contains(reason), qPrintable(harness.messages[0].text));
        QVERIFY2(harness.messages[0].text.contains(remedy), qPrintable(harness.messages[0].text));
    }

    void exitClosesEveryWindow() {
        WindowHarness harness;
        MainWindow* window = harness.start();
        window->ShowInfo();
        // QPointer becomes null if exit deletes the Info window, so the check below is still safe.
        QPointer<Info> info = InfoWindow();
        QVERIFY(info->isVisible());
        MenuAction(window, names::ExitItem)->trigger();
        QVERIFY(!window->isVisible());
        // Closing may finish only after the event loop runs; either a deleted or a hidden Info
        // window passes.
        QTRY_VERIFY(info.isNull() || !info->isVisible());
    }

    void onlyOneInfoWindow() {
        WindowHarness harness;
        MainWindow* window = harness.start();
        QAction* info = MenuAction(window, names::InfoMenu);
        QVERIFY(info);
        // Three triggers must still leave exactly one visible Info window.
        for (int i = 0; i < 3; ++i) info->trigger();
        int open = 0;
        for (QWidget* w : QApplication::topLevelWidgets())
            open += qobject_cast<Info*>(w) != nullptr && w->isVisible();
        QCOMPARE(open, 1);
        QCOMPARE(InfoWindow()->windowTitle(), QStringLiteral("Info"));
        QCOMPARE(Find<QLabel>(InfoWindow(), names::InfoVersion)->text(),
                 QStringLiteral("Version 0.1    (8 March 2016)"));
        QVERIFY(window->isEnabled());  // not modal

        InfoWindow()->close();
        // Once closed, the Info window is gone, so the next trigger has to build a new one.
        QTRY_VERIFY(InfoWindow() == nullptr);
        info->trigger();
        QVERIFY(InfoWindow() != nullptr);
    }

    // The disclaimer names its licence and where the whole text is, and all of it fits.
    void disclaimerNamesTheLicence() {
        WindowHarness harness;
        MainWindow* window = harness.start();
        QVERIFY(window);
        window->ShowInfo();
        QVERIFY(InfoWindow() != nullptr);
        const QLabel* disclaimer = Find<QLabel>(InfoWindow(), names::InfoDisclaimer);
        QVERIFY(disclaimer->text().startsWith("THIS SOFTWARE IS PROVIDED \"AS IS\""));
        QVERIFY(disclaimer->text().contains("GPL-3.0-or-later"));
        QVERIFY(disclaimer->text().contains("/usr/share/common-licenses/GPL-3"));
        // The height the wrapped text needs at the label's current width must fit in its height,
        // or the end of the disclaimer would be cut off.
        QVERIFY2(disclaimer->heightForWidth(disclaimer->width()) <= disclaimer->height(),
                 qPrintable(QStringLiteral("%1 > %2")
                                .arg(disclaimer->heightForWidth(disclaimer->width()))
                                .arg(disclaimer->height())));
        InfoWindow()->close();
    }

    // In place of a homepage, the Info window names the user guide, whole on its line, and the
    // guide is there beside the program.
    void infoNamesTheUserGuide() {
        WindowHarness harness;
        MainWindow* window = harness.start();
        QVERIFY(window);
        window->ShowInfo();
        QVERIFY(InfoWindow() != nullptr);
        const QString guide = QStringLiteral("docs/user-guide.md");
        const QLabel* pointer = nullptr;
        // Picks the last label whose text contains the guide path.
        for (const QLabel* label : InfoWindow()->findChildren<QLabel*>())
            if (label->text().contains(guide)) pointer = label;
        QVERIFY(pointer);
        // The size hint's width within the actual width means the path is neither cut nor wrapped.
        QVERIFY2(
            pointer->sizeHint().width() <= pointer->width(),
            qPrintable(
                QStringLiteral("%1 > %2").arg(pointer->sizeHint().width()).arg(pointer->width())));
        // The guide is looked up beside the decode program, in its folder.
        const QDir programFolder =
            QFileInfo(QString::fromUtf8(kestrin::test_paths::DecodeProgram())).dir();
        QVERIFY2(programFolder.exists(guide), qPrintable(programFolder.filePath(guide)));
        InfoWindow()->close();
    }

    // A value wider than its box ("1210.000") is given whole by its tooltip and description;
    // one that fits has none.
    void aValueCutByItsBoxShowsWholeInItsTooltip() {
        WindowHarness harness;
        // Solar current ten times the usual table's: raw 121 reads 1210 mA.
        harness.write(QStringLiteral("kestrin_conv.csv"),
                      TestTable().replace("0.121\r\n", "1.21\r\n"));
        MainWindow* window = harness.start();
        QVERIFY(window);
        Paste(window, QStringLiteral("S2 8A 40 41 79"));
        QLineEdit* solar = ValueBox(window, 8);
        QCOMPARE(solar->text(), QStringLiteral("1210.000"));
        // The 4-pixel margin allows for the line edit's inner padding, so this checks that the
        // text really overflows the box.
        QVERIFY(solar->fontMetrics().horizontalAdvance(solar->text()) >
                solar->contentsRect().width() - 4);
        QCOMPARE(solar->toolTip(), QStringLiteral("1210.000"));
        QCOMPARE(solar->accessibleDescription(), QStringLiteral("1210.000"));
        // Box 5's value fits, so it has no tooltip.
        QCOMPARE(ValueBox(window, 5)->toolTip(), QString());
        // Select all first so that the paste replaces the text; once the value fits again, the
        // tooltip is cleared.
        Input(window)->selectAll();
        Paste(window, QStringLiteral("S2 8A 40 41 0C"));
        QCOMPARE(solar->text(), QStringLiteral("12.000"));
        QCOMPARE(solar->toolTip(), QString());
    }
};

// Creates the QApplication and runs each private slot in order, calling cleanup after each one.
QTEST_MAIN(MainWindowTest)
#include "main_window_test.moc"
