// What the input box tells the operator about a noisy copy: marks on the right characters and
// lines, the reason as a tooltip, the summary and the caret's note in the status line, all
// without touching the text or its undo history.
#include <QHelpEvent>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QToolTip>

#include "window_harness.h"

using namespace kestrin;
using namespace kestrin::ui;
using namespace kestrin::ui::test;

namespace {

// One mark as the test reads it: line, first column, length and what it does.
struct Mark {
    int line;
    int from;
    int length;
    QString kind;  // "wave", "grey" or "band"

    bool operator==(const Mark&) const = default;
};

char* toString(const Mark& m) {
    return qstrdup(qPrintable(QStringLiteral("{line %1, from %2, length %3, %4}")
                                  .arg(m.line)
                                  .arg(m.from)
                                  .arg(m.length)
                                  .arg(m.kind)));
}

QList<Mark> Marks(const MainWindow* window) {
    QList<Mark> marks;
    for (const QTextEdit::ExtraSelection& s : Input(window)->extraSelections()) {
        const QTextBlock block = s.cursor.document()->findBlock(s.cursor.selectionStart());
        QString kind = QStringLiteral("grey");
        if (s.format.underlineStyle() == QTextCharFormat::WaveUnderline) kind = "wave";
        if (s.format.boolProperty(QTextFormat::FullWidthSelection)) kind = "band";
        marks.append({block.blockNumber(), s.cursor.selectionStart() - block.position(),
                      s.cursor.selectionEnd() - s.cursor.selectionStart(), kind});
    }
    std::sort(marks.begin(), marks.end(), [](const Mark& a, const Mark& b) {
        return std::tie(a.line, a.from, a.kind) < std::tie(b.line, b.from, b.kind);
    });
    return marks;
}

void PutCaretOnLine(const MainWindow* window, int line) {
    QTextCursor cursor(Input(window)->document()->findBlockByNumber(line));
    Input(window)->setTextCursor(cursor);
}

const QString NoisyCopy = QStringLiteral(
    "S1 5A 8C 8B 8D\n"
    "S2 8A 4O 41 0C\n"
    "19:43:02 S1 5A 8C 8B 8D\n"
    "QX0QX de QX0QX\n"
    "  S1 5A 8C 8B");

}  // namespace

class CopyMarksTest : public QObject {
    Q_OBJECT

  private slots:
    void cleanup() { QApplication::setPalette(QPalette()); }

    void marksTheCharactersAndLinesThatNeedAttention() {
        WindowHarness harness;
        MainWindow* window = harness.start();
        Paste(window, NoisyCopy);
        const QList<Mark> expected{
            {0, 0, 14, "band"},  // the readout's S1 frame
            {1, 0, 14, "band"},  // the readout's S2 frame
            {1, 7, 1, "wave"},   // the 'O' read for a zero
            {2, 0, 23, "wave"},  // a time stamp before the tag
            {4, 2, 11, "wave"},  // a frame one byte short, without its leading blanks
        };
        QCOMPARE(Marks(window), expected);
    }

    void greysFramesPastTheHundredthOfTheirKind() {
        WindowHarness harness;
        MainWindow* window = harness.start();
        QString text = NumberedS1Frames(102);
        text += QStringLiteral("S2 8A 40 41 0C");
        Paste(window, text);
        // Lines 0 to 101 are S1 frames 1 to 102; the box scrolls to the caret at the end.
        QTRY_VERIFY(Marks(window).contains(Mark{101, 0, 14, "grey"}));
        const QList<Mark> marks = Marks(window);
        QVERIFY(marks.contains(Mark{100, 0, 14, "grey"}));
        QVERIFY(!marks.contains(Mark{99, 0, 14, "grey"}));
        QVERIFY(marks.contains(Mark{102, 0, 14, "band"}));
        QCOMPARE(
            TooltipOnLine(window, 100),
            QStringLiteral("S1 frame 101 not kept: only the first 100 frames of a kind are kept."));
        QCOMPARE(StatusLine(window)->text(),
                 QStringLiteral("102 S1 · 1 S2 frames (2 past the 100th not kept)"));

        // Scrolled back to the top, the marks follow what is on screen.
        Input(window)->verticalScrollBar()->setValue(0);
        QVERIFY(Marks(window).contains(Mark{0, 0, 14, "band"}));
        QVERIFY(!Marks(window).contains(Mark{100, 0, 14, "grey"}));
    }

    void tooltipsGiveTheReason_data() {
        QTest::addColumn<int>("line");
        QTest::addColumn<QString>("tooltip");
        QTest::newRow("readout S1") << 0 << "S1 frame 1, shown in the Telemetry readout.";
        QTest::newRow("doubtful") << 1
                                  << "S2 frame 1, shown in the Telemetry readout. Doubtful: byte 2 "
                                     "'4O' read as 4: 'O' is not a hexadecimal digit.\n"
                                     "Meant: S2 8A 40 41 0C (right-click to change the line).";
        QTest::newRow("near miss") << 2
                                   << "Not read as a frame: text before the frame tag.\nMeant: "
                                      "S1 5A 8C 8B 8D (right-click to change the line).";
        QTest::newRow("plain") << 3 << "";
        QTest::newRow("short") << 4
                               << "Not read as a frame: 6 hexadecimal digits after S1, a frame "
                                  "has 8.";
    }

    void tooltipsGiveTheReason() {
        QFETCH(int, line);
        QFETCH(QString, tooltip);
        WindowHarness harness;
        MainWindow* window = harness.start();
        Paste(window, NoisyCopy);
        QCOMPARE(TooltipOnLine(window, line), tooltip);
    }

    // Pasted from a web page or a chat, a character that does not show makes a perfect-looking
    // line no frame: the line is marked and its reason names the character.
    void invisibleCharactersNameTheCharacter() {
        WindowHarness harness;
        MainWindow* window = harness.start();
        Paste(window,
              QStringLiteral("S1 5A\u00AD8C 8B 8D\nS1 5A 8C\u200B8B 8D\nS2 8A 40 41 0C\u200D"));
        QCOMPARE(window->module().Frames[kestrin::FrameKind::S1].count, 0);
        QCOMPARE(window->module().Frames[kestrin::FrameKind::S2].count, 0);
        const QStringList reasons = {QStringLiteral("U+00AD soft hyphen after byte 1"),
                                     QStringLiteral("U+200B zero-width space after byte 2"),
                                     QStringLiteral("U+200D zero-width joiner after byte 4")};
        for (int line = 0; line < reasons.size(); ++line) {
            const QString tooltip = TooltipOnLine(window, line);
            QVERIFY2(tooltip.startsWith(QStringLiteral("Not read as a frame: ") + reasons[line]),
                     qPrintable(tooltip));
        }
    }

    void statusLineSummarisesOrExplainsTheCaretsLine() {
        WindowHarness harness;
        MainWindow* window = harness.start();
        QCOMPARE(StatusLine(window)->text(), EmptyBoxHint);
        Paste(window, NoisyCopy);
        // The caret ends on the short frame.
        const QString shortFrame =
            QStringLiteral("Not read as a frame: 6 hexadecimal digits after S1, a frame has 8.");
        QCOMPARE(StatusLine(window)->text(), shortFrame);
        QCOMPARE(Input(window)->accessibleDescription(), shortFrame);

        const QString summary =
            QStringLiteral("1 S1 · 1 S2 frames · 1 doubtful · 2 lines not read");
        PutCaretOnLine(window, 3);
        QCOMPARE(StatusLine(window)->text(), summary);
        QCOMPARE(Input(window)->accessibleDescription(), summary);
        PutCaretOnLine(window, 0);  // the readout's frame is shown, but not worth a note
        QCOMPARE(StatusLine(window)->text(), summary);

        Input(window)->clear();
        QCOMPARE(StatusLine(window)->text(), EmptyBoxHint);
    }

    void marksLeaveTextCaretAndUndoAlone() {
        WindowHarness harness;
        MainWindow* window = harness.start();
        BeaconTextBox* box = Input(window);
        Paste(window, NoisyCopy);
        QCOMPARE(box->toPlainText(), NoisyCopy);
        QCOMPARE(box->textCursor().position(), static_cast<int>(NoisyCopy.size()));
        QVERIFY(!Marks(window).isEmpty());
        const int steps = box->document()->availableUndoSteps();
        box->resize(box->size() + QSize(0, 1));  // marks the lines on screen again
        QCOMPARE(box->document()->availableUndoSteps(), steps);

        box->undo();  // one step takes the whole paste back
        QCOMPARE(box->toPlainText(), QString());
        QVERIFY(!box->document()->isUndoAvailable());
        QVERIFY(Marks(window).isEmpty());
        box->redo();
        QCOMPARE(box->toPlainText(), NoisyCopy);
    }

    void marksStayReadableInADarkTheme() {
        QApplication::setPalette(DarkPalette());
        WindowHarness harness;
        MainWindow* window = harness.start();
        QString text = NoisyCopy + "\n";
        for (int i = 0; i < 101; ++i) text += QStringLiteral("S1 01 02 03 04\n");
        Paste(window, text);
        const QColor background = Input(window)->palette().color(QPalette::Base);
        const QColor textColour = Input(window)->palette().color(QPalette::Text);
        QVERIFY(Contrast(textColour, background) >= 4.5);
        int kinds = 0;
        for (int scrolled : {0, 1}) {
            if (scrolled) Input(window)->moveCursor(QTextCursor::End);
            for (const QTextEdit::ExtraSelection& s : Input(window)->extraSelections()) {
                const QTextCharFormat& f = s.format;
                if (f.underlineStyle() == QTextCharFormat::WaveUnderline) {
                    QVERIFY(Contrast(f.underlineColor(), background) >= 4.5);
                } else if (f.hasProperty(QTextFormat::BackgroundBrush)) {
                    QVERIFY(Contrast(textColour, f.background().color()) >= 4.5);
                } else {
                    QVERIFY(Contrast(f.foreground().color(), background) >= 4.5);
                }
                ++kinds;
            }
        }
        QVERIFY(kinds >= 4);
    }
};

QTEST_MAIN(CopyMarksTest)
#include "copy_marks_test.moc"
