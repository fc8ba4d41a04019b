// The History window opened and painted over a synthetic archive: a month (30 days of 6 passes of
// 120 frames, 21,600 frames) and a year (365 days of the same, 262,800 frames). Each round makes
// the window, reads the archive through the calibration table, draws the chart and waits for the
// chart's first paint; the report is min / median / max of the wall time over the rounds, beside
// the goals (a month under 300 ms, a year under 1 s).
//
// Run under an X server from the build folder:
//   xvfb-run -a bench/history_benchmark [--rounds=N]
// With --picture=FILE it saves instead a PNG of the window over the last week of the month, a
// battery against a temperature: the user guide's picture.
#include <QApplication>
#include <QChartView>
#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <vector>

#include "archive/archive.h"
#include "ui/history_window.h"
#include "ui/main_window.h"

namespace {

using namespace kestrin;
namespace names = kestrin::ui::names;

constexpr int PassesADay = 6;
constexpr int FramesAPass = 120;
const QDateTime Start(QDate(2025, 1, 1), QTime(0, 0), Qt::UTC);

archive::UtcTime UtcOf(const QDateTime& time) {
    return archive::UtcTime(std::chrono::milliseconds(time.toMSecsSinceEpoch()));
}

// Passes of alternating S1 and S2 frames every 5 s, battery voltages drifting, a few doubtful.
bool MakeArchive(const QString& file, int days) {
    archive::ArchiveError error;
    std::optional<archive::Archive> made =
        archive::Archive::Open(std::filesystem::path(file.toStdString()), error);
    if (!made) return false;
    std::vector<archive::NewFrame> frames(FramesAPass);
    for (int day = 0; day < days; ++day) {
        for (int pass = 0; pass < PassesADay; ++pass) {
            const QDateTime begin = Start.addDays(day).addSecs(pass * 4 * 3600);
            const std::optional<archive::PassId> id =
                made->BeginPass({UtcOf(begin), archive::Source::Fldigi, {}}, error);
            if (!id) return false;
            for (int i = 0; i < FramesAPass; ++i) {
                // A battery slowly losing charge over the days and within each pass, a
                // temperature swinging from pass to pass.
                const auto volts = static_cast<std::uint8_t>(190 - day / 2 - i / 30 + (i * 7) % 5);
                const auto warmth = static_cast<std::uint8_t>(
                    100 + std::lround(12 * std::sin(day * PassesADay + pass)) + i / 24);
                frames[static_cast<std::size_t>(i)] = {
                    UtcOf(begin.addSecs(5 * i)),
                    {i % 2 ? FrameKind::S2 : FrameKind::S1, {volts, warmth, warmth, 40}},
                    static_cast<std::uint8_t>(i % 37 == 0 ? 1 : 0),
                    archive::Satellite::Kestrin2,
                    std::nullopt};
            }
            if (!made->AddAll(*id, archive::Source::Fldigi, frames, error)) return false;
        }
    }
    return true;
}

// Ends the loop once the chart's first paint is done: the quit is queued behind it.
class PaintWatch : public QObject {
  public:
    explicit PaintWatch(QEventLoop& loop) : loop_(loop) {}

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            QMetaObject::invokeMethod(&loop_, &QEventLoop::quit, Qt::QueuedConnection);
        return QObject::eventFilter(watched, event);
    }

  private:
    QEventLoop& loop_;
};

struct Figures {
    double min;
    double median;
    double max;
};

Figures OpenAndPaint(const QString& file, const ConversionRows& table, const QDateTime& now,
                     int rounds) {
    std::vector<double> ms;
    for (int round = 0; round < rounds; ++round) {
        QElapsedTimer timer;
        timer.start();
        ui::HistorySetup setup;
        setup.archiveFile = file;
        setup.table = &table;
        setup.now = [now] { return now; };
        setup.span = ui::HistorySpan::All;
        ui::HistoryWindow window(setup);
        QEventLoop loop;
        PaintWatch watch(loop);
        auto* view = window.findChild<QChartView*>(names::HistoryChart);
        view->viewport()->installEventFilter(&watch);
        window.show();
        loop.exec();
        ms.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
        if (round == 0) {
            long long frames = 0;
            for (const ui::HistoryPoint& point : window.points()) frames += point.frames;
            std::printf("  (battery 4: %lld frames drawn as %zu points)\n", frames,
                        window.points().size());
        }
    }
    std::sort(ms.begin(), ms.end());
    return {ms.front(), ms[ms.size() / 2], ms.back()};
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    int rounds = 7;
    QString picture;
    for (int i = 1; i < argc; ++i) {
        const QString argument = QString::fromLocal8Bit(argv[i]);
        if (argument.startsWith(QStringLiteral("--rounds="))) {
            rounds = std::max(1, argument.mid(9).toInt());
        } else if (argument.startsWith(QStringLiteral("--picture="))) {
            picture = argument.mid(10);
        } else {
            std::printf("Usage: history_benchmark [--rounds=N] [--picture=FILE.png]\n");
            return argument == QStringLiteral("--help") ? 0 : 2;
        }
    }
    ConversionRows table{};
    for (int raw = 0; raw < ConvRowCount; ++raw) {
        table[static_cast<std::size_t>(raw)] = {raw / 100.0 + 2.7, raw * 0.004, raw / 2.0 - 25.0,
                                                raw * 0.001};
    }
    QTemporaryDir folder;
    if (!picture.isEmpty()) {
        const QString file = folder.filePath(QStringLiteral("month.sqlite"));
        if (!MakeArchive(file, 30)) return 1;
        ui::HistorySetup setup;
        setup.archiveFile = file;
        setup.table = &table;
        setup.now = [] { return Start.addDays(30); };
        ui::HistoryWindow window(setup);
        window.Choose(archive::Satellite::Kestrin2, 5, ui::HistorySpan::Week, 6);
        window.show();
        QEventLoop loop;
        PaintWatch watch(loop);
        window.findChild<QChartView*>(names::HistoryChart)->viewport()->installEventFilter(&watch);
        loop.exec();
        return window.grab().save(picture) ? 0 : 1;
    }
    const struct {
        const char* name;
        int days;
        double goalMs;
    } spans[] = {{"month", 30, 300}, {"year", 365, 1000}};
    std::printf("History window, opened and first painted (wall ms, %d rounds):\n", rounds);
    for (const auto& span : spans) {
        const QString file =
            folder.filePath(QStringLiteral("%1.sqlite").arg(QLatin1String(span.name)));
        if (!MakeArchive(file, span.days)) {
            std::fprintf(stderr, "history_benchmark: the synthetic archive could not be made\n");
            return 1;
        }
        const Figures f = OpenAndPaint(file, table, Start.addDays(span.days), rounds);
        std::printf("  %-5s %7d frames  min %7.1f  median %7.1f  max %7.1f   goal < %.0f  %s\n",
                    span.name, span.days * PassesADay * FramesAPass, f.min, f.median, f.max,
                    span.goalMs, f.median < span.goalMs ? "met" : "NOT MET");
    }
    return 0;
}
