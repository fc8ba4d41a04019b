// Whatever an operator pastes or leaves in the program folder, the window keeps working and
// says plainly what is wrong. Sizes here keep the tests quick; the window benchmark runs the
// same cases at full size.
#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QLineSeries>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>

#include "window_harness.h"

using namespace kestrin;
using namespace kestrin::ui;
using namespace kestrin::ui::test;

namespace {

// Returns the text shown in the value box numbered `index`, which the tests compare with the exact
// digits they expect.
QString Box(const MainWindow* window, int index) {
    return ValueBox(window, index)->text();
}

// Returns how many frames of `kind` the window's module has counted so far; each test compares
// this with the frames its pasted text should yield.
int Count(const MainWindow* window, kestrin::FrameKind kind) {
    return window->module().Frames[kind].count;
}

constexpr kestrin::FrameKind S1 = kestrin::FrameKind::S1;
constexpr kestrin::FrameKind S2 = kestrin::FrameKind::S2;

}  // namespace

class HostileInputTest : public QObject {
    Q_OBJECT

  private slots:
    // Each row gives a text to paste and the S1 and S2 counts expected from it. In the first row,
    // the repeated block holds one line of each kind plus a notes line. Its only 'Q' is in "QSO",
    // so counting 'Q' gives the number of blocks and therefore of each kind.
    void largePastesAndLongLines_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("s1");
        QTest::addColumn<int>("s2");
        QString big;
        while (big.size() < 500'000)
            big += "S1 5A 8C 8B 8D\nS2 8A 40 41 0C\nQSO notes, nothing to decode here\n";
        const int blocks = static_cast<int>(big.count('Q'));
        QTest::newRow("half a megabyte") << big << blocks << blocks;
        QString lines;
        // Odd i gets a frame line and even i gets "x", so the 20,000 lines hold 10,000 S1 frames
        // and no S2.
        for (int i = 0; i < 20'000; ++i) lines += i % 2 ? "S1 5A 8C 8B 8D\n" : "x\n";
        QTest::newRow("20000 lines") << lines << 10'000 << 0;
        // The 100,000 'A's run on from the S1 frame on the same line, and that line is expected to
        // count as no S1 frame; the S2 frame after it still counts.
        QTest::newRow("one 100 kB line")
            << ("S1 5A 8C 8B 8D" + QString(100'000, 'A') + "\nS2 8A 40 41 0C") << 0 << 1;
    }

    void largePastesAndLongLines() {
        QFETCH(QString, text);
        QFETCH(int, s1);
        QFETCH(int, s2);
        WindowHarness harness;
        MainWindow* window = harness.start();
        Paste(window, text);
        QCOMPARE(Count(window, S1), s1);
        QCOMPARE(Count(window, S2), s2);
        // The chart's series is expected to hold at most 100 points however many S2 frames were
        // counted.
        QCOMPARE(Series(window)->count(), std::min(s2, 100));
        // Still answering keystrokes afterwards.
        // (Typing inside a paragraph of 100 kB is slow in any Qt text box: it lays the whole
        // paragraph out again on every key.)
        Input(window)->moveCursor(QTextCursor::End);
        // The cursor was moved to the end first, so Return starts a new line and the typed frame
        // cannot join the last pasted line.
        QTest::keyClick(Input(window), Qt::Key_Return);
        QTest::keyClicks(Input(window), "S2 8A 40 41 0C");
        QCOMPARE(Count(window, S2), s2 + 1);
        QCOMPARE(Box(window, 5), QStringLiteral("4.080"));
    }

    // Only the first S1 line and the S2 line are expected to count: the NUL splits the second S1
    // line, and the broken bytes before "S1" on the last line leave no frame there.
    void nulCharactersAndBrokenUtf8() {
        WindowHarness harness;
        MainWindow* window = harness.start();
        QString text = QStringLiteral("S1 5A 8C 8B 8D\n");
        text += QStringLiteral("S1 5A") + QChar(0) +
                QStringLiteral(" 8C 8B 8D\n");             // eleven characters
        text += QString::fromUtf8("S2 8A 40 41 0\xff\n");  // the broken byte becomes one character
        text += QString::fromUtf8("\xc3\x28\xa0\xa1 S1\n");
        Paste(window, text);
        QCOMPARE(Count(window, S1), 1);
        QCOMPARE(Count(window, S2), 1);
        QCOMPARE(Box(window, 1), QStringLiteral("90"));
        QCOMPARE(Box(window, 5), QStringLiteral("4.080"));
        QCOMPARE(Box(window, 8), QStringLiteral("0.000"));  // "0" then no hex digit: raw 0
    }

    // A folder of the same name stands in for the file when the row holds "<folder>". An empty
    // reason means the rows that are still readable must yield the one expected listing row.
    void badCalibrationFiles_data() {
        QTest::addColumn<QByteArray>("content");  // "<folder>": a folder in its place
        QTest::addColumn<QString>("reason");      // empty: the program starts
        QTest::newRow("NUL bytes") << QByteArray(64, '\0') << "the file ends after its header line";
        // The explicit size of 20 keeps the NUL and every byte after it, which a plain C string
        // would cut off.
        QTest::newRow("NUL in a field") << QByteArray("h\r\na;1;3.3\0x;1;1;1\r\n", 20) << QString();
        // The literal is split after \xb0 because a hex escape takes every hex digit that follows
        // it, and 'C' is one.
        QTest::newRow("8-bit bytes") << QByteArray(
                                            "Temperatur \xb0"
                                            "C\r\n\xe4;1;3.3\xb0;1;1;1\r\n")
                                     << QString();
        QTest::newRow("empty") << QByteArray() << "the file is empty";
        QTest::newRow("folder") << QByteArray("<folder>") << "it is a folder";
    }

    void badCalibrationFiles() {
        QFETCH(QByteArray, content);
        QFETCH(QString, reason);
        WindowHarness harness;
        // The harness's own table is removed first, so that only the content of this row is what
        // gets loaded.
        QFile::remove(harness.path("kestrin_conv.csv"));
        if (content == "<folder>") {
            QDir(harness.folder).mkdir("kestrin_conv.csv");
        } else {
            harness.write("kestrin_conv.csv", content);
        }
        MainWindow* window = harness.start();
        if (reason.isEmpty()) {
            QVERIFY(window);
            QCOMPARE(window->listing(), QStringList{"1 | 3.3 | 1 | 1 | 1000"});
            return;
        }
        // A table that cannot be read stops start-up, and exactly one message naming the reason is
        // shown.
        QVERIFY(!window);
        QCOMPARE(harness.messages.size(), 1);
        QVERIFY2(harness.messages[0].text.contains(reason), qPrintable(harness.messages[0].text));
    }

    void valuesAtTheLimitsOfTheTable() {
        WindowHarness harness;
        // The rows put values at the extremes of a double: close to the largest, its negative, and
        // the smallest subnormal.
        harness.write("kestrin_conv.csv",
                      "h\r\na;0;1.7e308;0;0;0\r\na;1;-1.7e308;0;0;0\r\na;2;4.9e-324;0;0;0\r\n");
        MainWindow* window = harness.start();
        QVERIFY(window);
        Paste(window, "S2 00 00 00 00\nS2 01 00 00 00\nS2 02 00 00 00\n");
        QCOMPARE(Series(window)->count(), 3);
        QVERIFY2(Box(window, 5).startsWith("17000000"), qPrintable(Box(window, 5)));
        // Switching to channel 6 and back makes the chart redraw channel 5 over this extreme range
        // before it is painted.
        window->SelectChannel(6);
        window->SelectChannel(5);
        QVERIFY(
            !Chart(window)->grab().isNull());  // painting such a range neither hangs nor crashes
    }

    void badConfigurationFiles_data() {
        QTest::addColumn<QByteArray>("content");  // "<folder>": a folder in its place
        QTest::addColumn<bool>("button");
        QTest::addColumn<QString>("imageFolder");  // relative to the test root; empty: default
        QTest::newRow("NUL bytes") << QByteArray(64, '\0') << true << QString();
        // The size of 16 keeps the NUL before the newline; with it, the screenshot button is
        // expected to stay hidden.
        QTest::newRow("NUL in value") << QByteArray("SCREENSHOT=YES\0\n", 16) << false << QString();
        // The Latin-1 byte and the UTF-8 pair are both expected to name the same folder.
        QTest::newRow("Latin-1 path") << QByteArray("IMAGE_PATH=<root>/Bilder \xe4/\n") << true
                                      << QString::fromUtf8("Bilder \xc3\xa4/");
        QTest::newRow("UTF-8 path") << QByteArray("IMAGE_PATH=<root>/Bilder \xc3\xa4/\n") << true
                                    << QString::fromUtf8("Bilder \xc3\xa4/");
        QTest::newRow("empty") << QByteArray() << true << QString();
        QTest::newRow("folder") << QByteArray("<folder>") << true << QString();
    }

    void badConfigurationFiles() {
        QFETCH(QByteArray, content);
        QFETCH(bool, button);
        QFETCH(QString, imageFolder);
        WindowHarness harness;
        if (content == "<folder>") {
            QDir(harness.folder).mkdir("conf.ini");
            // Left to its defaults, as a missing file is, but not without a word in the log.
            QTest::ignoreMessage(
                QtWarningMsg,
                QRegularExpression("conf.ini could not be read \\(it is a folder\\)"));
        } else {
            // "<root>" is replaced by the test root, so the configured path points inside this
            // test's temporary folders.
            harness.write("conf.ini",
                          QByteArray(content).replace("<root>", harness.root.path().toUtf8()));
        }
        // The image folder is made before start-up so that the screenshot has somewhere to land.
        if (!imageFolder.isEmpty()) QDir(harness.root.path()).mkpath(imageFolder);
        MainWindow* window = harness.start();
        QVERIFY(window);
        QVERIFY(harness.messages.isEmpty());
        QCOMPARE(ScreenshotButton(window)->isVisible(), button);

        // With no folder given, screenshots go to the harness's program folder.
        const QString expectedFolder =
            imageFolder.isEmpty() ? harness.folder + "/" : harness.root.path() + "/" + imageFolder;
        window->TakeScreenshot();
        QVERIFY2(StatusLine(window)->text().startsWith(expectedFolder + "kestrin_"),
                 qPrintable(StatusLine(window)->text()));
        QVERIFY(QFileInfo::exists(expectedFolder + "kestrin_08032016.bmp"));
    }
};

QTEST_MAIN(HostileInputTest)
#include "hostile_input_test.moc"
