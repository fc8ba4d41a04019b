// The History window: the chart's points are the archived frames of the chosen satellite and
// channel through the calibration table as it stands, one per frame or one per pass when many,
// doubtful ones ringed; Copy gives what is drawn; "Delete passes before…" names how many frames
// go and deletes only on yes; the box's menu and Ctrl+H open it.
#include <QComboBox>
#include <QDateTimeAxis>
#include <QPushButton>
#include <QScatterSeries>
#include <QSignalSpy>

#include "archive/archive.h"
#include "pass/archive_writer.h"
#include "ui/history_window.h"
#include "window_harness.h"

using namespace kestrin;
using namespace kestrin::ui;
using namespace kestrin::ui::test;

namespace {

const QDateTime Start(QDate(2026, 3, 1), QTime(6, 0), Qt::UTC);

archive::UtcTime UtcOf(const QDateTime& time) {
    return archive::UtcTime(std::chrono::milliseconds(time.toMSecsSinceEpoch()));
}

// Battery 4 (channel 5) is byte 1 of S2 frames, ColA: raw / 100 + 2.7.
ConversionRows Table(double offset = 2.7) {
    ConversionRows rows{};
    for (int raw = 0; raw < ConvRowCount; ++raw)
        rows[static_cast<std::size_t>(raw)].ColA = raw / 100.0 + offset;
    return rows;
}

struct MadeFrame {
    int pass;    // 0-based; passes start a day apart
    int second;  // into the pass
    std::uint8_t raw;
    bool doubtful = false;
    FrameKind kind = FrameKind::S2;
    archive::Satellite satellite = archive::Satellite::Kestrin2;
};

// An archive of these frames, each pass begun at Start plus its number of days, kept in
// `folder` when one is named.
void MakeArchive(const QString& file, const std::vector<MadeFrame>& frames,
                 const QString& folder = {}) {
    archive::ArchiveError error;
    std::optional<archive::Archive> made =
        archive::Archive::Open(std::filesystem::path(file.toStdString()), error);
    QVERIFY2(made, error.message.c_str());
    std::map<int, archive::PassId> passes;
    for (const MadeFrame& f : frames) {
        if (!passes.contains(f.pass)) {
            const auto id = made->BeginPass(
                {UtcOf(Start.addDays(f.pass)), archive::Source::Fldigi, folder.toStdString()},
                error);
            QVERIFY2(id, error.message.c_str());
            passes[f.pass] = *id;
        }
        const archive::NewFrame frame{UtcOf(Start.addDays(f.pass).addSecs(f.second)),
                                      {f.kind, {f.raw, 0x40, 0x41, 0x12}},
                                      static_cast<std::uint8_t>(f.doubtful ? 1 : 0),
                                      f.satellite,
                                      std::nullopt};
        QVERIFY2(made->Add(passes[f.pass], archive::Source::Fldigi, frame, error),
                 error.message.c_str());
    }
}

QLineSeries* Line(const HistoryWindow* window) {
    return Find<QChartView>(window, names::HistoryChart)
        ->chart()
        ->findChild<QLineSeries*>(names::HistorySeries);
}

QScatterSeries* Rings(const HistoryWindow* window) {
    return Find<QChartView>(window, names::HistoryChart)
        ->chart()
        ->findChild<QScatterSeries*>(names::HistoryDoubtful);
}

}  // namespace

class HistoryWindowTest : public QObject {
    Q_OBJECT

  private:
    QTemporaryDir root_;
    QString file_;
    ConversionRows table_ = Table();

    std::unique_ptr<HistoryWindow> open(HistorySetup setup = {}) {
        setup.archiveFile = file_;
        setup.table = &table_;
        setup.now = [] { return Start.addDays(40); };
        return std::make_unique<HistoryWindow>(std::move(setup));
    }

  private slots:
    void init() {
        file_ =
            QDir(root_.path())
                .filePath(QStringLiteral("archive-%1.sqlite").arg(QTest::currentTestFunction()));
        table_ = Table();
    }

    // One point per frame: the chosen satellite's frames of the channel's kind, valued through
    // the table, the doubtful ones ringed; other satellites and the other kind left out.
    void thePointsAreTheArchivedFrames() {
        MakeArchive(file_, {{0, 10, 0x10},
                            {0, 20, 0x20, true},
                            {0, 30, 0x30},
                            {0, 25, 0x99, false, FrameKind::S1},
                            {1, 10, 0x40},
                            {1, 15, 0x77, false, FrameKind::S2, archive::Satellite::Kestrin3}});
        const auto window = open();
        window->Choose(archive::Satellite::Kestrin2, 5, HistorySpan::All);
        QVERIFY(!window->perPass());
        const struct {
            int pass;
            int second;
            double value;
        } expected[] = {
            {0, 10, 0.16 + 2.7}, {0, 20, 0.32 + 2.7}, {0, 30, 0.48 + 2.7}, {1, 10, 0.64 + 2.7}};
        const QList<QPointF> points = Line(window.get())->points();
        QCOMPARE(points.size(), qsizetype{4});
        for (qsizetype i = 0; i < points.size(); ++i) {
            QCOMPARE(points[i].x(), static_cast<qreal>(Start.addDays(expected[i].pass)
                                                           .addSecs(expected[i].second)
                                                           .toMSecsSinceEpoch()));
            QCOMPARE(points[i].y(), expected[i].value);
        }
        const QList<QPointF> rings = Rings(window.get())->points();
        QCOMPARE(rings.size(), qsizetype{1});
        QCOMPARE(rings.first(), points[1]);

        // The other satellite, and the last pass alone.
        window->Choose(archive::Satellite::Kestrin3, 5, HistorySpan::All);
        QCOMPARE(Line(window.get())->points().size(), qsizetype{1});
        QCOMPARE(Line(window.get())->points().first().y(), 0x77 / 100.0 + 2.7);
        window->Choose(archive::Satellite::Kestrin2, 5, HistorySpan::LastPass);
        QCOMPARE(Line(window.get())->points().size(), qsizetype{1});
        QCOMPARE(Line(window.get())->points().first().y(), 0.64 + 2.7);
        // A span of a week before "now" (day 40) holds none of them.
        window->Choose(archive::Satellite::Kestrin2, 5, HistorySpan::Week);
        QVERIFY(Line(window.get())->points().isEmpty());
        QVERIFY(!Find<QPushButton>(window.get(), names::HistoryCopy)->isEnabled());
    }

    // A span dragged across the chart is read again on its own; choosing a span leaves it.
    void aDraggedSpanIsReadAgain() {
        MakeArchive(file_, {{0, 10, 0x10}, {0, 20, 0x20}, {0, 30, 0x30}, {1, 10, 0x40}});
        const auto window = open();
        window->Choose(archive::Satellite::Kestrin2, 5, HistorySpan::All);
        QCOMPARE(window->points().size(), std::size_t{4});
        // What the chart's rubber band does: the time axis set to the span dragged.
        auto* axis =
            qobject_cast<QDateTimeAxis*>(Find<QChartView>(window.get(), names::HistoryChart)
                                             ->chart()
                                             ->axes(Qt::Horizontal)
                                             .first());
        axis->setRange(Start.addSecs(15), Start.addSecs(35));
        QTRY_COMPARE(window->points().size(), std::size_t{2});
        QCOMPARE(window->points().front().value, 0.32 + 2.7);
        QCOMPARE(axis->min(), Start.addSecs(15));
        window->Choose(archive::Satellite::Kestrin2, 5, HistorySpan::All);
        QCOMPARE(window->points().size(), std::size_t{4});
    }

    // A better table recalculates the history already drawn.
    void aChangedTableRecalculates() {
        MakeArchive(file_, {{0, 10, 0x10}});
        const auto window = open();
        window->Choose(archive::Satellite::Kestrin2, 5, HistorySpan::All);
        QCOMPARE(Line(window.get())->points().first().y(), 0.16 + 2.7);
        table_ = Table(3.0);
        window->Reload();
        QCOMPARE(Line(window.get())->points().first().y(), 0.16 + 3.0);
    }

    // Past ManyFrames, one point per pass: its mean between its lowest and highest sure
    // values; a pass of doubtful values only is ringed.
    void manyFramesAreDrawnPerPass() {
        std::vector<MadeFrame> frames;
        constexpr int PerPass = 700;
        for (int pass = 0; pass < 3; ++pass) {
            for (int i = 0; i < PerPass; ++i) {
                // Pass 1: raw 0x10 and 0x30 alternating, and one doubtful 0xFF not counted.
                const auto raw = static_cast<std::uint8_t>(i % 2 ? 0x30 : 0x10);
                frames.push_back({pass, i, raw, pass == 2});
            }
        }
        frames.push_back({1, PerPass, 0xFF, true});
        MakeArchive(file_, frames);
        const auto window = open();
        window->Choose(archive::Satellite::Kestrin2, 5, HistorySpan::All);
        QVERIFY(window->perPass());
        QCOMPARE(window->points().size(), std::size_t{3});
        for (const HistoryPoint& pass : window->points()) {
            QCOMPARE(pass.low, 0.16 + 2.7);
            QCOMPARE(pass.high, 0.48 + 2.7);
            QVERIFY(std::abs(pass.value - (0.32 + 2.7)) < 1e-9);
        }
        QCOMPARE(window->points()[1].frames, PerPass + 1LL);
        QVERIFY(!window->points()[1].doubtful);
        QVERIFY(window->points()[2].doubtful);
        QCOMPARE(Line(window.get())->points().size(), qsizetype{3});
        QCOMPARE(Rings(window.get())->points().size(), qsizetype{1});
    }

    // Copy gives what is drawn, both channels, as CSV.
    void copyGivesWhatIsDrawn() {
        MakeArchive(file_, {{0, 10, 0x10}, {0, 20, 0x20, true}});
        const auto window = open();
        window->Choose(archive::Satellite::Kestrin2, 5, HistorySpan::All, 6);
        QTest::mouseClick(Find<QPushButton>(window.get(), names::HistoryCopy), Qt::LeftButton);
        const QStringList rows =
            QApplication::clipboard()->text().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QCOMPARE(rows.size(), 5);
        QCOMPARE(rows[0], QStringLiteral("received_utc,pass,channel,value,doubtful"));
        QCOMPARE(rows[1], QStringLiteral("2026-03-01T06:00:10.000Z,1,\"Batt Ch #4 [V]\",2.86,0"));
        QCOMPARE(rows[2], QStringLiteral("2026-03-01T06:00:20.000Z,1,\"Batt Ch #4 [V]\",3.02,1"));
        QVERIFY(rows[3].contains(QStringLiteral("Temp Batt A")));
    }

    // The confirmation names the passes and frames that go; no keeps them all.
    void deleteBeforeNamesWhatGoes() {
        MakeArchive(file_, {{0, 10, 0x10}, {0, 20, 0x20}, {1, 10, 0x30}, {2, 10, 0x40}});
        QStringList asked;
        bool yes = false;
        HistorySetup setup;
        setup.askBefore = [](QWidget*, const QDateTime&) {
            return std::optional<QDateTime>(Start.addDays(1).addSecs(-1));
        };
        setup.confirm = [&](QWidget*, const QString& text) {
            asked.append(text);
            return yes;
        };
        const auto window = open(setup);
        window->Choose(archive::Satellite::Kestrin2, 5, HistorySpan::All);
        QCOMPARE(window->points().size(), std::size_t{4});
        QPushButton* remove = Find<QPushButton>(window.get(), names::HistoryDelete);
        QTest::mouseClick(remove, Qt::LeftButton);
        QCOMPARE(asked.size(), 1);
        QVERIFY2(asked.first().contains(QStringLiteral("the 1 passes")), qPrintable(asked.first()));
        QVERIFY2(asked.first().contains(QStringLiteral("their 2 frames")),
                 qPrintable(asked.first()));
        window->Reload();
        QCOMPARE(window->points().size(), std::size_t{4});
        yes = true;
        QTest::mouseClick(remove, Qt::LeftButton);
        QCOMPARE(asked.size(), 2);
        QCOMPARE(window->points().size(), std::size_t{2});
    }

    // "Import recordings and copies…" adds a kept pass's frames to the history, and the window
    // open meanwhile draws them.
    void importsFromTheBoxMenu() {
        const QString kept = QDir(root_.path()).filePath(QStringLiteral("2026-03-02T06-00-00Z"));
        QDir().mkpath(kept);
        const std::pair<const char*, QByteArray> files[] = {
            {"copy.txt", "S2 10 40 41 12\nS2 20 40 41 12\n"},
            {"frames.csv",
             "line,kind,ch1,ch2,ch3,ch4,received_utc\n"
             "1,S2,1,2,3,4,2026-03-02T06:00:10.000Z\n"
             "2,S2,1,2,3,4,2026-03-02T06:00:20.000Z\n"}};
        for (const auto& [name, bytes] : files) {
            QFile file(QDir(kept).filePath(QLatin1String(name)));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(bytes);
        }
        WindowHarness harness;
        harness.archiveFile = file_;
        MainWindow* main = harness.start();
        QVERIFY(main);
        main->findChild<QAction*>(names::HistoryItem)->trigger();
        auto* history = main->findChild<HistoryWindow*>(names::HistoryWindow);
        QVERIFY(history);
        history->Choose(archive::Satellite::Unknown, 5, HistorySpan::All);
        QVERIFY(history->points().empty());
        harness.openPath = QDir(kept).filePath(QStringLiteral("frames.csv"));
        main->findChild<QAction*>(names::ImportItem)->trigger();
        QTRY_COMPARE(history->points().size(), std::size_t{2});
        // Through the program's table: ColA = raw / 100 + 2.7.
        QCOMPARE(history->points().front().value, 0.16 + 2.7);
        QTRY_VERIFY(StatusLine(main)->text().contains(QStringLiteral("2 frames new")));
    }

    // The box's menu and Ctrl+H open it over the pass's archive, and Tab goes through its
    // controls in order.
    void opensFromTheMainWindow() {
        const QString kept = QDir(root_.path()).filePath(QStringLiteral("2026-03-01T06-00-00Z"));
        QDir().mkpath(kept);
        QFile copy(QDir(kept).filePath(QStringLiteral("copy.txt")));
        QVERIFY(copy.open(QIODevice::WriteOnly));
        copy.write("S2 10 40 41 12\n");
        copy.close();
        MakeArchive(file_, {{0, 10, 0x10}}, kept);
        WindowHarness harness;
        harness.archiveFile = file_;
        MainWindow* main = harness.startActive();
        QVERIFY(main);
        QTest::keyClick(main, Qt::Key_H, Qt::ControlModifier);
        auto* history = main->findChild<HistoryWindow*>(names::HistoryWindow);
        QVERIFY(history);
        QTRY_VERIFY(history->isVisible());
        QCOMPARE(history->windowTitle(), QStringLiteral("History"));
        // On the satellite the pass stores frames under: none is chosen here.
        QCOMPARE(Find<QComboBox>(history, names::HistorySatellite)->currentData().toInt(),
                 static_cast<int>(archive::Satellite::Unknown));
        history->Choose(archive::Satellite::Kestrin2, 5, HistorySpan::All);
        QCOMPARE(history->points().size(), std::size_t{1});
        QVERIFY(main->findChild<QAction*>(names::ImportItem));
        // A point clicked opens its pass's kept copy in the main window.
        history->OpenPassAt(Start.addSecs(12));
        QTRY_COMPARE(Input(main)->toPlainText(), QStringLiteral("S2 10 40 41 12\n"));

        // Tab's way through the window, as the focus chain gives it: the choosers, then the
        // buttons (the window need not be active for this, which a bare X server may not make it).
        const char* order[] = {names::HistorySatellite,     names::HistoryChannel,
                               names::HistorySecondChannel, names::HistorySpan,
                               names::HistoryCopy,          names::HistorySave,
                               names::HistoryDelete};
        QStringList reached;
        QWidget* at = Find<QWidget>(history, order[0]);
        for (int step = 0; step < 100 && reached.size() < qsizetype(std::size(order)); ++step) {
            if (history->isAncestorOf(at) && (at->focusPolicy() & Qt::TabFocus) &&
                at->isVisibleTo(history))
                reached.append(at->objectName());
            at = at->nextInFocusChain();
        }
        QStringList expected;
        for (const char* name : order) expected.append(QString::fromLatin1(name));
        QCOMPARE(reached, expected);
    }
};

QTEST_MAIN(HistoryWindowTest)
#include "history_window_test.moc"
