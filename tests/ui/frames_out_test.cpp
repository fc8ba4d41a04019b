// Getting the decoded values out of the window: the chart's points tell their frame and line,
// a click finds the line, and the context menu copies the values.
#include <pwd.h>
#include <unistd.h>

#include <QAccessible>
#include <QDir>
#include <QHelpEvent>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <QToolTip>

#include "window_harness.h"

using namespace kestrin;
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
QPoint PointOfRow(const MainWindow* window, int row) {
    // Row is 1-based, so row 2 reads series index 1, the second charted frame.
    QChartView* view = Chart(window);
    const QPointF point = Series(window)->at(row - 1);
    // Value coordinates go to the chart item's position, then to the scene, then to the viewport,
    // because the viewport receives the mouse and tooltip events.
    const QPointF inChart = view->chart()->mapToPosition(point, Series(window));
    return view->mapFromScene(view->chart()->mapToScene(inChart));
}

// Triggers a command of the chart's context menu.
void ChartCommand(const MainWindow* window, const QString& caption) {
    // The first action whose text matches exactly is triggered. A caption with no match stops the
    // whole run through qFatal instead of failing quietly.
    for (QAction* action : ChartFrame(window)->findChildren<QAction*>()) {
        if (action->text() == caption) return action->trigger();
    }
    qFatal("no chart command %s", qPrintable(caption));
}

// Takes away the right to write into a folder. Root may write anywhere, so a run as root also
// acts as "nobody", who cannot even enter a temporary folder of root's, until the guard ends.
class WriteProtected {
  public:
    // Permissions are read before they are changed, so the destructor can put back exactly what
    // was there.
    explicit WriteProtected(const QString& folder)
        : folder_(folder), permissions_(QFile::permissions(folder)) {
        // Owner read and execute only. Group and others get nothing, so no one but root can create
        // or replace files in the folder.
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner);
        // An effective uid of 0 ignores permission bits, so the guard switches to another identity
        // for the save to really fail.
        if (geteuid() == 0) {
            const passwd* nobody = getpwnam("nobody");
            // When there is no passwd entry for nobody, a fixed uid is used instead.
            if (seteuid(nobody != nullptr ? nobody->pw_uid : 65534) != 0)
                qFatal("could not act as nobody");
            root_ = true;
        }
    }
    ~WriteProtected() {
        // Root must come back before the permissions are restored, since nobody does not own the
        // folder and could not change them.
        if (root_ && seteuid(0) != 0) qFatal("could not act as root again");
        QFile::setPermissions(folder_, permissions_);
    }

  private:
    QString folder_;
    QFile::Permissions permissions_;
    bool root_ = false;
};

// Any tooltip already showing is hidden first, so an earlier one cannot be read as this point's
// answer. The help event is sent synchronously, and an empty string means nothing was shown.
QString TooltipAt(const MainWindow* window, const QPoint& at) {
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
    // Qt Test calls this after every test function. The copy tests set a default locale, and
    // without this reset their decimal separator would carry into later tests.
    void cleanup() { QLocale::setDefault(QLocale::c()); }

    void pointsTellTheirFrameValueAndLine() {
        WindowHarness harness;
        MainWindow* window = harness.start();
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
        MainWindow* window = harness.startActive();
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
        MainWindow* window = harness.start();
        QAccessibleInterface* chart = QAccessible::queryAccessibleInterface(Chart(window));
        Paste(window, Copy);
        QCOMPARE(chart->text(QAccessible::Description),
                 QStringLiteral("Batt Ch #4 [V], 3 frames, minimum 4.080 V, maximum 4.100 V, "
                                "last 4.100 V"));
        // Clearing the text must also refresh the accessible description, not only the chart.
        Input(window)->clear();
        QCOMPARE(chart->text(QAccessible::Description),
                 QStringLiteral("Batt Ch #4 [V], no frames"));
    }

    // The two rows differ only in the decimal separator. The empty field after each trailing tab
    // is the doubtful column.
    void copyValuesGivesTheChartedSeries_data() {
        QTest::addColumn<QLocale>("locale");
        QTest::addColumn<QString>("expected");
        QTest::newRow("English")
            << QLocale(QLocale::English, QLocale::UnitedStates)
            << "line\tframe\tBatt Ch #4 [V]\tdoubtful\n3\t1\t4.08\t\n5\t2\t4.09\t\n7\t3\t4.1\t\n";
        QTest::newRow("German")
            << QLocale(QLocale::German, QLocale::Germany)
            << "line\tframe\tBatt Ch #4 [V]\tdoubtful\n3\t1\t4,08\t\n5\t2\t4,09\t\n7\t3\t4,1\t\n";
    }

    void copyValuesGivesTheChartedSeries() {
        QFETCH(QLocale, locale);
        QFETCH(QString, expected);
        QLocale::setDefault(locale);
        WindowHarness harness;
        MainWindow* window = harness.start();
        Paste(window, Copy);
        // The clipboard is emptied first, so a result left by an earlier test cannot pass.
        QApplication::clipboard()->clear();
        // Ctrl+C with the chart focused.
        Chart(window)->setFocus();
        QTest::keyClick(Chart(window), Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QApplication::clipboard()->text(), expected);
    }

    void copyValuesKeepsToTheHundredChartedFrames() {
        WindowHarness harness;
        MainWindow* window = harness.start();
        Paste(window, NumberedS1Frames(120));
        ChannelButton(window, 1)->click();
        Chart(window)->setFocus();
        QTest::keyClick(Chart(window), Qt::Key_C, Qt::ControlModifier);
        const QStringList rows = QApplication::clipboard()->text().split('\n', Qt::SkipEmptyParts);
        QCOMPARE(rows.size(), 101);
        QCOMPARE(rows.first(), QStringLiteral("line\tframe\tRSSI\tdoubtful"));
        QCOMPARE(rows.last(), QStringLiteral("100\t100\t99\t"));
    }

    void copyAllFramesGivesEveryFrameOfBothKinds() {
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        WindowHarness harness;
        MainWindow* window = harness.start();
        QString text = Copy;
        for (int i = 0; i < 99; ++i) text += QStringLiteral("S1 01 8C 8B 8D\n");
        Paste(window, text);
        ChartCommand(window, "Copy all frames");
        const QStringList rows = QApplication::clipboard()->text().split('\n', Qt::SkipEmptyParts);
        QCOMPARE(rows.size(), 1 + 2 + 3 + 99);  // past the 100th frame of a kind too
        QCOMPARE(rows[0],
                 QStringLiteral("line\tkind\tframe\tRSSI\tBatt Ch #1 [V]\tBatt Ch #2 [V]\t"
                                "Batt Ch #3 [V]\tBatt Ch #4 [V]\tTemp Batt A [C]\t"
                                "Temp Batt B [C]\tSolar Curr [mA]\tdoubtful\treceived_utc"));
        // Columns of the other frame kind stay empty. Decimal commas follow the German default
        // locale.
        QCOMPARE(rows[1], QStringLiteral("2\tS1\t1\t90\t4,1\t4,09\t4,11\t\t\t\t\t\t"));
        QCOMPARE(rows[2], QStringLiteral("3\tS2\t1\t\t\t\t\t4,08\t7\t7,5\t12\t\t"));
        QCOMPARE(rows.last(), QStringLiteral("106\tS1\t101\t1\t4,1\t4,09\t4,11\t\t\t\t\t\t"));
    }

    // harness.savePath is what the save prompt yields. harness.messages collects any message
    // boxes, and an empty list means no error was reported.
    void saveAllFramesWritesTheCsv() {
        WindowHarness harness;
        MainWindow* window = harness.start();
        Paste(window, Copy);
        harness.savePath = QDir(harness.root.path()).filePath("frames.csv");
        ChartCommand(window, "Save all frames as CSV…");
        QVERIFY(harness.messages.isEmpty());
        // The suggested file name is checked separately from the path actually used.
        QVERIFY(harness.suggestedSavePath.endsWith("kestrin_frames_08032016.csv"));
        QFile file(harness.savePath);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The CSV uses commas and CRLF line ends and adds a tone_hz column that Copy all frames
        // lacks. Its rows follow line order, so S1 and S2 frames interleave.
        QCOMPARE(file.readAll(),
                 QByteArray("line,kind,frame,RSSI,Batt Ch #1 [V],Batt Ch #2 [V],Batt Ch #3 [V],"
                            "Batt Ch #4 [V],Temp Batt A [C],Temp Batt B [C],Solar Curr [mA],"
                            "doubtful,received_utc,tone_hz\r\n"
                            "2,S1,1,90,4.1,4.09,4.11,,,,,,,\r\n"
                            "3,S2,1,,,,,4.08,7,7.5,12,,,\r\n"
                            "5,S2,2,,,,,4.09,8,8.5,13,,,\r\n"
                            "6,S1,2,91,4.1,4.09,4.11,,,,,,,\r\n"
                            "7,S2,3,,,,,4.1,9,9.5,14,,,\r\n"));
        QCOMPARE(StatusLine(window)->text(), harness.savePath + " saved");

        harness.savePath.clear();  // cancelled: nothing happens
        ChartCommand(window, "Save all frames as CSV…");
        QVERIFY(harness.messages.isEmpty());
    }

    // The older file must survive a failed save byte for byte, and no other file may be left in
    // the folder.
    void aFailedSaveSaysWhyAndKeepsTheOlderFile() {
        WindowHarness harness;
        MainWindow* window = harness.start();
        Paste(window, Copy);
        const QString folder = QDir(harness.root.path()).filePath("archive");
        QDir().mkpath(folder);
        harness.savePath = QDir(folder).filePath("frames.csv");
        QFile older(harness.savePath);
        QVERIFY(older.open(QIODevice::WriteOnly));
        older.write("an older save\n");
        older.close();
        {
            WriteProtected readOnly(folder);
            ChartCommand(window, "Save all frames as CSV…");
        }
        QCOMPARE(harness.messages.size(), 1);
        // Leaving out the leading P matches the phrase whether or not it is capitalised.
        QVERIFY2(harness.messages[0].text.contains(harness.savePath) &&
                     harness.messages[0].text.contains("ermission denied"),
                 qPrintable(harness.messages[0].text));
        QVERIFY(!StatusLine(window)->text().contains("saved"));
        QVERIFY(older.open(QIODevice::ReadOnly));
        QCOMPARE(older.readAll(), QByteArray("an older save\n"));
        QCOMPARE(QDir(folder).entryList(QDir::Files), QStringList{"frames.csv"});

        // A missing parent folder is a second kind of failure and must add a second message.
        harness.savePath = QDir(harness.root.path()).filePath("no such folder/frames.csv");
        ChartCommand(window, "Save all frames as CSV…");
        QCOMPARE(harness.messages.size(), 2);
        QVERIFY2(harness.messages[1].text.contains(harness.savePath),
                 qPrintable(harness.messages[1].text));
    }

    // Lines a receiver appended carry their times into the tooltips, Copy all frames and the
    // CSV; edits of other lines leave them, an edit of the line itself takes its time away, and
    // Undo brings it back.
    void receivedTimesStayWithTheirLines() {
        WindowHarness harness;
        MainWindow* window = harness.start();
        Paste(window, QStringLiteral("pass 2, 19:43\nS1 5A 8C 8B 8D"));
        // The second reception is 12 s after the first.
        const QDateTime first(QDate(2024, 3, 14), QTime(19, 41, 7, 123), Qt::UTC);
        const QDateTime second = first.addSecs(12);
        // The last heard by the sound card, at its tone.
        ReceivedLine heard(QStringLiteral("S1 5B 8C 8B 8D"), second, true, "the sound card");
        // 701.6 Hz appears rounded to 702 in both the tooltip and the CSV.
        heard.toneHz = 701.6;
        Model(window)->AppendLines({{QStringLiteral("S2 8A 40 41 0C"), first},
                                    {QStringLiteral("QX0QX de QX0QX"), QDateTime()},
                                    heard});
        // Each data row is reduced to its line number and its last column, received_utc. mid(1)
        // drops the header row.
        auto times = [&] {
            ChartCommand(window, "Copy all frames");
            QStringList column;
            for (const QString& row :
                 QApplication::clipboard()->text().split('\n', Qt::SkipEmptyParts).mid(1)) {
                column << row.section('\t', 0, 0) + ' ' + row.section('\t', -1);
            }
            return column;
        };
        QCOMPARE(times(),
                 (QStringList{"2 ", "3 2024-03-14T19:41:07.123Z", "5 2024-03-14T19:41:19.123Z"}));
        QCOMPARE(TooltipAt(window, PointOfRow(window, 1)),
                 QStringLiteral("Batt Ch #4 frame 1: 4.080 V\nline 3: S2 8A 40 41 0C\n"
                                "received 2024-03-14 19:41:07.123 UTC"));
        QCOMPARE(TooltipOnLine(window, 2),
                 QStringLiteral("S2 frame 1, shown in the Telemetry readout. Received 2024-03-14 "
                                "19:41:07.123 UTC."));
        QVERIFY2(TooltipOnLine(window, 4).endsWith(
                     QStringLiteral("Received 2024-03-14 19:41:19.123 UTC, heard at 702 Hz.")),
                 qPrintable(TooltipOnLine(window, 4)));
        harness.savePath = QDir(harness.root.path()).filePath("frames.csv");
        ChartCommand(window, "Save all frames as CSV…");
        QFile csv(harness.savePath);
        QVERIFY(csv.open(QIODevice::ReadOnly));
        // Splitting on '\n' leaves each row's '\r', hence the endings checked below.
        const QList<QByteArray> rows = csv.readAll().split('\n');
        // Typed: neither time nor tone; fldigi's: no tone; the sound card's: both.
        QVERIFY2(rows[1].endsWith(",,\r"), rows[1].constData());
        QVERIFY2(rows[2].endsWith(",2024-03-14T19:41:07.123Z,\r"), rows[2].constData());
        QVERIFY2(rows[3].endsWith(",2024-03-14T19:41:19.123Z,702\r"), rows[3].constData());

        // Other lines edited: a note typed into the first line, a new line after a received one.
        QTextCursor edit(Input(window)->document()->findBlockByNumber(0));
        edit.insertText(QStringLiteral("AOS "));
        Input(window)->setTextCursor(edit);
        edit.movePosition(QTextCursor::NextBlock);
        edit.movePosition(QTextCursor::NextBlock);
        edit.movePosition(QTextCursor::EndOfBlock);
        Input(window)->setTextCursor(edit);
        QTest::keyClick(Input(window), Qt::Key_Return);
        QCOMPARE(times(),
                 (QStringList{"2 ", "3 2024-03-14T19:41:07.123Z", "6 2024-03-14T19:41:19.123Z"}));

        // The received line itself edited, and back.
        edit.movePosition(QTextCursor::PreviousCharacter);
        Input(window)->setTextCursor(edit);
        QTest::keyClick(Input(window), Qt::Key_Backspace);
        QTest::keyClick(Input(window), 'D');
        QCOMPARE(times(), (QStringList{"2 ", "3 ", "6 2024-03-14T19:41:19.123Z"}));
        Input(window)->undo();  // the D
        Input(window)->undo();  // the C deleted
        QCOMPARE(Input(window)->document()->findBlockByNumber(2).text(),
                 QStringLiteral("S2 8A 40 41 0C"));
        // Undo restores both the text and the time that the edit had removed.
        QCOMPARE(times(),
                 (QStringList{"2 ", "3 2024-03-14T19:41:07.123Z", "6 2024-03-14T19:41:19.123Z"}));
    }

    void theContextMenuOpensByKeyboard() {
        WindowHarness harness;
        MainWindow* window = harness.startActive();
        QVERIFY(window);
        Paste(window, Copy);
        Chart(window)->setFocus();
        QStringList captions;
        // The menu runs its own loop: read it and close it from inside.
        QTimer::singleShot(0, window, [&captions] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            // With no popup, captions stays empty and the comparison fails instead of crashing.
            if (menu == nullptr) return;
            for (const QAction* action : menu->actions()) captions << action->text();
            menu->close();
        });
        QTest::keyClick(Chart(window), Qt::Key_F10, Qt::ShiftModifier);
        QCOMPARE(captions,
                 (QStringList{"Copy values", "Copy all frames", "Save all frames as CSV…"}));
    }
};

// The .moc include is needed because the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(FramesOutTest)
#include "frames_out_test.moc"
