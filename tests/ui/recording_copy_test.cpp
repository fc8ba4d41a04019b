// "Decode a recording…": the dialog, the copy appended as one undo step with received times,
// the progress dialog and its Cancel, a file that is no recording, a FIFO, a recording cut short
// while it is read, and the window closed mid-decode.

#include <sys/stat.h>

#include <QAction>
#include <QCheckBox>
#include <QDateTimeEdit>
#include <QProgressDialog>
#include <vector>

#include "audio/heard_line.h"
#include "pass/recording_copy.h"
#include "recording/sound_file.h"
#include "test_paths.h"
#include "ui/line_marks.h"
#include "ui/recording_dialog.h"
#include "window_harness.h"

namespace kestrin::ui::test {

namespace {

// ebook2cw's beacon at 22 wpm: a preamble and three frames.
const QString Fixture = QString::fromUtf8(kestrin::test_paths::Ebook2cwFixture());
const QStringList FixtureLines = {"VVV VVV DE QX0QX", "S1 5A 8C 8B 8D", "S2 8A 40 41 0C",
                                  "S1 5B 8D 8A 8E"};

// Decoding a recording is real work: seconds under the sanitizers on a busy machine, beyond the
// usual five-second wait.
constexpr int DecodedWithinMs = 60000;

template <typename Widget>
Widget* Shown(const QString& name) {
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (!top->isVisible()) continue;
        if (top->objectName() == name) return qobject_cast<Widget*>(top);
    }
    return nullptr;
}

QAction* DecodeAction(const MainWindow* window) {
    return window->findChild<QAction*>(QStringLiteral("MnuDecodeRecording"));
}

// The beacon again and again: a recording that takes the decoder some seconds.
bool WriteLongPass(const QString& path, int repeats) {
    std::string error;
    const std::optional<recording::Audio> pass = recording::ReadAudio(Fixture.toStdString(), error);
    if (!pass) return false;
    std::vector<float> samples;
    for (int i = 0; i < repeats; ++i)
        samples.insert(samples.end(), pass->samples.begin(), pass->samples.end());
    return recording::WriteWav(path.toStdString(), samples, pass->sampleRate, error);
}

}  // namespace

class RecordingCopyTest : public QObject {
    Q_OBJECT

  private slots:
    void appendsTheCopyWithReceivedTimesAsOneUndoStep() {
        WindowHarness harness;
        MainWindow* window = harness.start();
        QVERIFY(window != nullptr);
        Paste(window, QStringLiteral("AOS 19:41"));
        const QString recording =
            QDir(harness.root.path()).filePath("kestrin-2_2024-03-14T19-41-05.ogg");
        QVERIFY(QFile::copy(Fixture, recording));

        DecodeAction(window)->trigger();
        RecordingDialog* dialog = nullptr;
        QTRY_VERIFY((dialog = Shown<RecordingDialog>("RecordingDialog")) != nullptr);
        QTest::keyClicks(Find<QLineEdit>(dialog, "RecordingPath"), recording);
        // The start comes from the file name.
        QVERIFY(Find<QCheckBox>(dialog, "RecordingStartKnown")->isChecked());
        const QDateTime start(QDate(2024, 3, 14), QTime(19, 41, 5), Qt::UTC);
        QCOMPARE(Find<QDateTimeEdit>(dialog, "RecordingStart")->dateTime().toUTC(), start);
        Find<QPushButton>(dialog, "RecordingDecode")->click();

        // After other text, a note names the recording and its start.
        const QString note = QStringLiteral(
            "Recording kestrin-2_2024-03-14T19-41-05.ogg, started 2024-03-14 19:41:05 UTC");
        QTRY_COMPARE_WITH_TIMEOUT(Input(window)->toPlainText(),
                                  (QStringList{"AOS 19:41", note} + FixtureLines).join('\n'),
                                  DecodedWithinMs);
        QVERIFY(StatusLine(window)->text().startsWith("3 frames from kestrin-2_"));
        // Each frame has the moment it ended, in order, within the recording; the note and the
        // preamble none.
        QVERIFY(!window->copy().Received({1, 0}).isValid());
        QVERIFY(!window->copy().Received({2, 0}).isValid());
        QDateTime before = start;
        for (std::size_t line = 3; line <= 5; ++line) {
            const QDateTime received = window->copy().Received({line, 0});
            QVERIFY2(received > before && received < start.addSecs(60),
                     qPrintable(received.toString()));
            before = received;
        }
        QCOMPARE(window->module().Frames[FrameKind::S1].count, 2);

        // One undo step takes it all back.
        Input(window)->undo();
        QCOMPARE(Input(window)->toPlainText(), QStringLiteral("AOS 19:41"));
        QVERIFY(harness.messages.isEmpty());
    }

    // A recording appended after other text starts with a note that names it, and says when its
    // start is unknown; into an empty box it comes alone.
    void aRecordingAfterOtherTextStartsWithANote() {
        WindowHarness harness;
        MainWindow* window = harness.start();
        QVERIFY(window != nullptr);
        window->recordingCopy()->Decode(Fixture, std::nullopt);
        QTRY_VERIFY_WITH_TIMEOUT(!window->recordingCopy()->decoding(), DecodedWithinMs);
        QCOMPARE(Input(window)->document()->firstBlock().text(), FixtureLines[0]);
        const int before = Input(window)->document()->blockCount();
        window->recordingCopy()->Decode(Fixture, std::nullopt);
        QTRY_VERIFY_WITH_TIMEOUT(!window->recordingCopy()->decoding(), DecodedWithinMs);
        QCOMPARE(Input(window)->document()->findBlockByNumber(before).text(),
                 QStringLiteral("Recording %1, started at an unknown time")
                     .arg(QFileInfo(Fixture).fileName()));
        QCOMPARE(Input(window)->document()->findBlockByNumber(before + 1).text(), FixtureLines[0]);
        // A note, not a line meant as a frame.
        QVERIFY(window->copy()
                    .LineNote({static_cast<std::size_t>(before), 0}, NoteDetail::WithReadout)
                    .isEmpty());
    }

    // After Browse the focus is on Browse: Enter decodes, it does not browse again.
    void enterAfterBrowseDecodes() {
        WindowHarness harness;
        MainWindow* window = harness.startActive();
        QVERIFY(window != nullptr);
        harness.openPath = Fixture;
        DecodeAction(window)->trigger();
        RecordingDialog* dialog = nullptr;
        QTRY_VERIFY((dialog = Shown<RecordingDialog>("RecordingDialog")) != nullptr);
        auto* browse = Find<QPushButton>(dialog, "RecordingBrowse");
        browse->click();
        QCOMPARE(Find<QLineEdit>(dialog, "RecordingPath")->text(), Fixture);
        harness.openFolder.clear();
        dialog->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(dialog));
        browse->setFocus();
        QTRY_VERIFY(browse->hasFocus());
        QTest::keyClick(browse, Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(Input(window)->toPlainText().startsWith(FixtureLines[0]),
                                 DecodedWithinMs);
        QVERIFY2(harness.openFolder.isEmpty(), "Browse opened again");
    }

    void anUnknownStartGivesNoTimes() {
        WindowHarness harness;
        MainWindow* window = harness.start();
        QVERIFY(window != nullptr);
        window->recordingCopy()->Decode(Fixture, std::nullopt);
        QTRY_COMPARE_WITH_TIMEOUT(Input(window)->toPlainText(), FixtureLines.join('\n'),
                                  DecodedWithinMs);
        for (std::size_t line = 0; line < 4; ++line)
            QVERIFY(!window->copy().Received({line, 0}).isValid());
    }

    void aLongRecordingShowsProgressAndCancelAddsNothing() {
        WindowHarness harness;
        MainWindow* window = harness.start();
        QVERIFY(window != nullptr);
        Paste(window, QStringLiteral("S1 5A 8C 8B 8D"));
        const QString recording = QDir(harness.root.path()).filePath("long.wav");
        QVERIFY(WriteLongPass(recording, 60));

        window->recordingCopy()->Decode(recording, std::nullopt);
        QProgressDialog* progress = nullptr;
        QTRY_VERIFY((progress = Shown<QProgressDialog>("RecordingProgress")) != nullptr);
        QTRY_VERIFY(progress->value() > 0);
        QVERIFY(progress->value() < progress->maximum());
        progress->findChild<QPushButton*>()->click();  // its Cancel

        QTRY_VERIFY(!window->recordingCopy()->decoding());
        QVERIFY(Shown<QProgressDialog>("RecordingProgress") == nullptr);
        QCOMPARE(Input(window)->toPlainText(), QStringLiteral("S1 5A 8C 8B 8D"));
        QCOMPARE(StatusLine(window)->text(),
                 QStringLiteral("Decoding of long.wav stopped; nothing was added"));
        // The box goes on as before: the next decoding runs, its note and its four lines after
        // the frame.
        window->recordingCopy()->Decode(Fixture, std::nullopt);
        QTRY_COMPARE_WITH_TIMEOUT(Input(window)->toPlainText().count('\n'), 5, DecodedWithinMs);
    }

    // A frame heard below the confidence gate carries the mark that makes it doubtful.
    void aWeakFrameIsDoubtfulForItsWeakSignal() {
        WindowHarness harness;
        MainWindow* window = harness.start();
        QVERIFY(window != nullptr);
        const QDateTime start(QDate(2024, 3, 14), QTime(19, 41, 5), Qt::UTC);
        const std::vector<cwaudio::CopyLine> heard = {
            {"S1 5A 8C 8B 8D", true, true, 1.0, 9.0, 12.0},
            {"S2 8A 40 41 0C", true, false, 10.0, 18.5, 2.5}};
        const QVector<audio::HeardLine> lines = audio::HeardLines(heard, start);
        QCOMPARE(lines[1].text, QStringLiteral("S2 8A 40 41 0C ?"));
        QCOMPARE(lines[1].received, start.addMSecs(18500));
        QList<ReceivedLine> received;
        for (const audio::HeardLine& line : lines) received.append({line.text, line.received});
        Model(window)->AppendLines(received);
        QTRY_COMPARE_WITH_TIMEOUT(window->copy().Summary(),
                                  QStringLiteral("1 S1 · 1 S2 frames · 1 doubtful"),
                                  DecodedWithinMs);
        QVERIFY(window->copy().LineNote({1, 0}, NoteDetail::MarkedOnly).contains("weak signal"));
        QVERIFY(window->copy().LineNote({0, 0}, NoteDetail::MarkedOnly).isEmpty());
    }

    // The message comes once the progress dialog is gone: one still waiting out its delay
    // would come up over the message and take the keys.
    void aFileThatIsNoRecordingSaysWhy() {
        WindowHarness harness;
        MainWindow* window = harness.start();
        QVERIFY(window != nullptr);
        qsizetype progressDialogs = -1;
        harness.beforeMessage = [&] {
            progressDialogs = window->findChildren<QProgressDialog*>().size();
        };
        window->recordingCopy()->Decode(harness.path("kestrin_conv.csv"), std::nullopt);
        QTRY_COMPARE(harness.messages.size(), 1);
        QCOMPARE(progressDialogs, 0);
        QCOMPARE(harness.messages[0].icon, QMessageBox::Warning);
        QVERIFY2(harness.messages[0].text.startsWith("The recording could not be decoded:\n") &&
                     harness.messages[0].text.contains("kestrin_conv.csv"),
                 qPrintable(harness.messages[0].text));
        QVERIFY(!window->recordingCopy()->decoding());
        QCOMPARE(Input(window)->toPlainText(), QString());
    }

    // A FIFO would hold a reader in open() until someone writes: it is refused at once, by name,
    // and nothing is left running.
    void aFifoIsRefusedBeforeAnyThreadStarts() {
        WindowHarness harness;
        MainWindow* window = harness.start();
        QVERIFY(window != nullptr);
        const QString fifo = QDir(harness.root.path()).filePath("pass.wav");
        QCOMPARE(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        window->recordingCopy()->Decode(fifo, std::nullopt);
        QCOMPARE(harness.messages.size(), 1);
        QVERIFY2(harness.messages[0].text.contains(fifo + ": not a regular file"),
                 qPrintable(harness.messages[0].text));
        QVERIFY(!window->recordingCopy()->decoding());
        QVERIFY(Shown<QProgressDialog>("RecordingProgress") == nullptr);
    }

    // A recording that loses its end while it is read: what was heard is added, and the status
    // line says first, in full in its tooltip, that the recording was cut short.
    void aRecordingCutShortSaysSoAndKeepsWhatWasHeard() {
        WindowHarness harness;
        MainWindow* window = harness.start();
        QVERIFY(window != nullptr);
        const QString name = QStringLiteral("kestrin-2_pass_recorded_by_the_club_station.wav");
        const QString recording = QDir(harness.root.path()).filePath(name);
        QVERIFY(WriteLongPass(recording, 60));
        window->recordingCopy()->Decode(recording, std::nullopt);
        QProgressDialog* progress = nullptr;
        QTRY_VERIFY((progress = Shown<QProgressDialog>("RecordingProgress")) != nullptr);
        QTRY_VERIFY_WITH_TIMEOUT(progress->value() >= 100, DecodedWithinMs);
        QVERIFY(QFile::resize(recording, QFileInfo(recording).size() / 20));

        QTRY_VERIFY_WITH_TIMEOUT(!window->recordingCopy()->decoding(), DecodedWithinMs);
        const QLineEdit* status = StatusLine(window);
        QVERIFY2(status->text().startsWith(name + " was cut short while it was read, after "),
                 qPrintable(status->text()));
        QVERIFY2(status->text().contains(" frames from " + name + " added"),
                 qPrintable(status->text()));
        QVERIFY(Input(window)->toPlainText().startsWith(FixtureLines.join('\n')));
        // Longer than the field: its beginning is what shows, the whole of it in the tooltip.
        QVERIFY(status->fontMetrics().horizontalAdvance(status->text()) > status->width());
        QCOMPARE(status->cursorPosition(), 0);
        QCOMPARE(status->toolTip(), status->text());
        QVERIFY(harness.messages.isEmpty());
    }

    // Closing the window mid-decode waits for nothing; the decoding thread ends by itself, and
    // the next window decodes as before.
    void closingMidDecodeWaitsForNothing() {
        WindowHarness harness;
        MainWindow* window = harness.start();
        QVERIFY(window != nullptr);
        const QString recording = QDir(harness.root.path()).filePath("long.wav");
        QVERIFY(WriteLongPass(recording, 60));
        window->recordingCopy()->Decode(recording, std::nullopt);
        QProgressDialog* progress = nullptr;
        QTRY_VERIFY((progress = Shown<QProgressDialog>("RecordingProgress")) != nullptr);
        QTRY_VERIFY(progress->value() > 0);
        harness.stop();

        window = harness.start();
        QVERIFY(window != nullptr);
        window->recordingCopy()->Decode(Fixture, std::nullopt);
        QTRY_COMPARE_WITH_TIMEOUT(Input(window)->toPlainText(), FixtureLines.join('\n'),
                                  DecodedWithinMs);
    }
};

}  // namespace kestrin::ui::test

QTEST_MAIN(kestrin::ui::test::RecordingCopyTest)
#include "recording_copy_test.moc"
