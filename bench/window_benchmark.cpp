// The program against bare Qt widgets doing the same visible work, in alternating rounds so that
// a busy moment of the shared machine hits both sides alike. Each round gives a ratio (program /
// bare, CPU time of this process and wall time); the report is min / median / max over the rounds.
//
//   keys     A keystroke into the input box, the events it causes handled and painted, against
//            the same keystroke into a bare text box (same font, size and scroll-bar policy) plus,
//            when the program's charted points change, a bare chart view's line series replace()d
//            with the same points, drawn with Qt's defaults, and again drawn with the program's
//            look (white plot, 1.5-pixel antialiased line). Keystrokes: typing inside a frame line
//            (the frame drops out of the chart, so every charted point moves), and a blank typed
//            inside a frame line (the key that changes nothing). Texts: clean frames, and a noisy
//            copy whose lines on screen all carry marks. Each key is taken back by an uncounted
//            Backspace, so the text keeps its size.
//   paste    A pass-sized paste (1,000 frame lines) into the empty input box against the same
//            paste into a bare text box and the same points into a bare chart of the program's
//            look; then 5 MB against the same paste into a bare text box.
//   startup  Process start to first paint, and resident memory then: bench/startup_program (the
//            program as main.cpp starts it) against bench/startup_bare (a main window with the
//            two menus and a chart view with an empty series, the same size, linked to Qt only).
//            Then bench/startup_controls (the bare window with the program's controls added, at
//            Qt's defaults) against each, which parts what the controls cost from what the
//            program adds to them; and the program against bench/startup_look, those controls
//            with the layout's fonts: a window that looks as the program does.
//   hostile  Keystrokes with 200,000 lines or one line of 1 MB in the box.
//
// Run under an X server from the build folder (`make bench` does):
//   xvfb-run -a bench/window_benchmark [keys] [paste] [startup] [hostile] [--rounds=N]
// (no section named: keys, paste and startup; --help says this).
#include <QApplication>
#include <QChartView>
#include <QDir>
#include <QElapsedTimer>
#include <QLineSeries>
#include <QPlainTextEdit>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "bench/first_paint.h"
#include "pass/pass.h"
#include "ui/fonts.h"
#include "ui/main_window.h"

namespace {

using kestrin::bench::CpuMillis;
namespace names = kestrin::ui::names;

int Rounds = 7;

// --- Measuring ---------------------------------------------------------------------------------

struct Cost {
    double cpu = 0;   // ms of CPU time of this process
    double wall = 0;  // ms
};

Cost Measure(const std::function<void()>& work) {
    QElapsedTimer timer;
    const double cpu = CpuMillis();
    timer.start();
    work();
    return {CpuMillis() - cpu, static_cast<double>(timer.nsecsElapsed()) / 1e6};
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Until every event the change caused, the repaints included, has been handled.
void Settle() {
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
}

// Program and bare costs of the same work, one pair per round.
struct Comparison {
    std::vector<Cost> program;
    std::vector<Cost> bare;

    // `sides`: what the two sides are called in the report.
    void Print(const char* what, double scale, const char* unit,
               std::pair<const char*, const char*> sides = {"program", "bare"}) const {
        auto ratios = [this](bool cpu) {
            std::vector<double> r;
            for (std::size_t i = 0; i < program.size(); ++i)
                r.push_back(cpu ? program[i].cpu / bare[i].cpu : program[i].wall / bare[i].wall);
            std::sort(r.begin(), r.end());
            return r;
        };
        auto median = [](const std::vector<Cost>& costs, bool cpu) {
            std::vector<double> v;
            for (const Cost& c : costs) v.push_back(cpu ? c.cpu : c.wall);
            return Median(v);
        };
        const std::vector<double> cpu = ratios(true);
        const std::vector<double> wall = ratios(false);
        std::printf(
            "%-42s cpu: %s %7.2f %s %s %7.2f %s ratio %.2f / %.2f / %.2f   "
            "wall ratio %.2f / %.2f / %.2f\n",
            what, sides.first, median(program, true) * scale, unit, sides.second,
            median(bare, true) * scale, unit, cpu.front(), cpu[cpu.size() / 2], cpu.back(),
            wall.front(), wall[wall.size() / 2], wall.back());
        std::fflush(stdout);
    }
};

// Runs both sides once per round, the order turned round every other round.
Comparison Alternate(const std::function<Cost()>& program, const std::function<Cost()>& bare) {
    Comparison comparison;
    for (int round = 0; round < Rounds; ++round) {
        if (round % 2) {
            comparison.program.push_back(program());
            comparison.bare.push_back(bare());
        } else {
            comparison.bare.push_back(bare());
            comparison.program.push_back(program());
        }
    }
    return comparison;
}

// --- Texts -------------------------------------------------------------------------------------

QString Lines(int count, const QStringList& cycle) {
    QString text;
    for (int i = 0; i < count; ++i) {
        QString line = cycle[i % cycle.size()];
        // Every frame of its own value, so that no two neighbouring points are alike.
        line.replace(QStringLiteral("5A"), QStringLiteral("%1").arg(i % 256, 2, 16, QChar('0')));
        text += line + QLatin1Char('\n');
    }
    return text;
}

// S1 and S2 frames in turn.
QString CleanFrames(int lines) {
    return Lines(lines, {QStringLiteral("S1 5A 8C 8B 8D"), QStringLiteral("S2 5A 40 41 0C")});
}

// A noisy copy: every line on screen is marked (readout band, doubtful characters, lines not
// read); paragraph 3, where the keys land, is the second S2 frame.
QString NoisyCopy(int lines) {
    return Lines(lines,
                 {QStringLiteral("S1 5A 8C 8B 8D"), QStringLiteral("S2 5A 40 41 0C"),
                  QStringLiteral("19:43:02 S1 5A 8C 8B 8D"), QStringLiteral("S2 5A 4O 41 0C"),
                  QStringLiteral("S1 5A 8T 8B 8D"), QStringLiteral("S2 5A 40 41 0C qsb"),
                  QStringLiteral("S1 5A 8C 8B"), QStringLiteral("S3 5A 8C 8B 8D")});
}

// --- The two sides -----------------------------------------------------------------------------

kestrin::ui::MainWindowServices BenchServices() {
    kestrin::ui::MainWindowServices services;
    services.programFolder = QCoreApplication::applicationDirPath() + "/..";
    services.showMessage = [](QWidget*, QMessageBox::Icon, const QString&, const QString& message) {
        std::fprintf(stderr, "%s\n", qPrintable(message));
    };
    services.today = [] { return QDate::currentDate(); };
    services.startConverter = [](const QStringList&) { return std::optional<QString>(); };
    return services;
}

kestrin::PassSetup BenchPassSetup() {
    kestrin::PassSetup setup = kestrin::PassSetup::ForProgram();
    setup.programFolder = QCoreApplication::applicationDirPath() + "/..";
    // The program keeps its passes; here in a folder that goes with the run.
    static const QTemporaryDir passes;
    setup.passesFolder = passes.path();
    setup.archiveFile = QDir(passes.path()).filePath(QStringLiteral("archive.sqlite"));
    return setup;
}

// The input box's font, size and scroll-bar policy, on a bare box.
void LikeTheInputBox(QPlainTextEdit* box) {
    box->setFont(kestrin::ui::LayoutFont(kestrin::ui::FontFace::CourierNew, 9));
    box->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    box->resize(649, 89);
}

// Where the keys land: after the tag of the frame in paragraph 3.
void PutCaret(QPlainTextEdit* box) {
    QTextCursor caret(box->document()->findBlockByNumber(3));
    caret.movePosition(QTextCursor::Right, QTextCursor::MoveAnchor, 3);
    box->setTextCursor(caret);
    box->setFocus();
}

struct ProgramSide {
    kestrin::Pass pass{BenchPassSetup()};
    kestrin::ui::MainWindow window{BenchServices(), pass};
    QPlainTextEdit* box = nullptr;

    explicit ProgramSide(const QString& text) {
        if (window.Load()) std::exit(1);
        window.show();
        box = window.findChild<QPlainTextEdit*>(names::BeaconInput);
        box->setPlainText(text);
        PutCaret(box);
        Settle();
    }

    QList<QPointF> ChartedPoints() const {
        auto* view = window.findChild<QChartView*>(names::Chart);
        return static_cast<QXYSeries*>(view->chart()->series().first())->points();
    }
};

// How the bare chart is drawn: Qt's defaults, or the program's look.
enum class ChartLook { Defaults, Program };

void LikeTheProgramsChart(QChartView* view, QLineSeries* series) {
    view->setRenderHint(QPainter::Antialiasing);
    view->chart()->setBackgroundRoundness(0);
    view->chart()->setBackgroundBrush(QColor(Qt::white));
    view->chart()->legend()->hide();
    QPen pen(QColor(0x1F, 0x4E, 0x9A));
    pen.setWidthF(1.5);
    series->setPen(pen);
}

// Both axes over the points, as the program sets them after a change.
void FitAxes(QChartView* view, const QList<QPointF>& points) {
    if (points.isEmpty()) return;
    double low = points.first().y();
    double high = low;
    for (const QPointF& point : points) {
        low = std::min(low, point.y());
        high = std::max(high, point.y());
    }
    const QList<QAbstractAxis*> x = view->chart()->axes(Qt::Horizontal);
    const QList<QAbstractAxis*> y = view->chart()->axes(Qt::Vertical);
    if (!x.isEmpty()) x.first()->setRange(0.5, static_cast<double>(points.size()) + 0.5);
    if (!y.isEmpty()) y.first()->setRange(low - 1, high + 1);
}

struct BareSide {
    QWidget window;
    QPlainTextEdit* box = new QPlainTextEdit(&window);
    QChartView* view = new QChartView(&window);
    QLineSeries* series = new QLineSeries;

    BareSide(const QString& text, const QList<QPointF>& points,
             ChartLook look = ChartLook::Defaults) {
        window.resize(663, 516);
        LikeTheInputBox(box);
        box->move(8, 0);
        view->setGeometry(16, 200, 633, 273);
        if (look == ChartLook::Program) LikeTheProgramsChart(view, series);
        series->replace(points);
        view->chart()->addSeries(series);
        view->chart()->createDefaultAxes();
        window.show();
        box->setPlainText(text);
        PutCaret(box);
        Settle();
    }
};

// The median cost of a keystroke over a batch; each is taken back by an uncounted Backspace.
// `after` runs after the key (true) and after the Backspace (false), before the events settle.
Cost Keystrokes(QPlainTextEdit* box, Qt::Key key, const std::function<void(bool)>& after) {
    std::vector<double> cpu;
    std::vector<double> wall;
    for (int i = 0; i < 15; ++i) {
        const Cost cost = Measure([&] {
            QTest::keyClick(box, key);
            after(true);
            Settle();
        });
        cpu.push_back(cost.cpu);
        wall.push_back(cost.wall);
        QTest::keyClick(box, Qt::Key_Backspace);
        after(false);
        Settle();
    }
    return {Median(cpu), Median(wall)};
}

void KeystrokeComparisons(const char* textName, const QString& text, int lines) {
    ProgramSide program(text);
    const QList<QPointF> before = program.ChartedPoints();
    QTest::keyClick(program.box, Qt::Key_F);
    Settle();
    const QList<QPointF> after = program.ChartedPoints();
    QTest::keyClick(program.box, Qt::Key_Backspace);
    Settle();
    if (after == before) std::fprintf(stderr, "the key changed no charted point\n");
    BareSide bare(text, before);
    BareSide look(text, before, ChartLook::Program);

    const auto nothing = [](bool) {};
    const auto replace = [&](bool typed) { bare.series->replace(typed ? after : before); };
    const auto replaceLook = [&](bool typed) { look.series->replace(typed ? after : before); };
    char label[96];
    std::snprintf(label, sizeof label, "key in frame, %s, %d lines", textName, lines);
    Alternate([&] { return Keystrokes(program.box, Qt::Key_F, nothing); },
              [&] { return Keystrokes(bare.box, Qt::Key_F, replace); })
        .Print(label, 1000, "us");
    std::snprintf(label, sizeof label, "  the same, bare chart of the program's look");
    Alternate([&] { return Keystrokes(program.box, Qt::Key_F, nothing); },
              [&] { return Keystrokes(look.box, Qt::Key_F, replaceLook); })
        .Print(label, 1000, "us", {"program", "look"});
    std::snprintf(label, sizeof label, "key changing nothing, %s, %d lines", textName, lines);
    Alternate([&] { return Keystrokes(program.box, Qt::Key_Space, nothing); },
              [&] { return Keystrokes(bare.box, Qt::Key_Space, nothing); })
        .Print(label, 1000, "us");
}

void Keys() {
    for (const int lines : {100, 1000, 10000}) {
        KeystrokeComparisons("clean", CleanFrames(lines), lines);
        KeystrokeComparisons("noisy", NoisyCopy(lines), lines);
    }
}

// A pass: 1,000 frame lines pasted into the empty box. The bare side pastes into a bare box and
// charts the points the program charts, in a chart of the program's look whose axes are laid out
// for the first time, as the program's are.
void PastePass() {
    const QString pass = CleanFrames(1000);
    QList<QPointF> points;
    {
        ProgramSide program(pass);
        points = program.ChartedPoints();
    }
    Alternate(
        [&] {
            ProgramSide program({});
            return Measure([&] {
                program.box->insertPlainText(pass);
                Settle();
            });
        },
        [&] {
            BareSide bare({}, {}, ChartLook::Program);
            return Measure([&] {
                bare.box->insertPlainText(pass);
                bare.series->replace(points);
                FitAxes(bare.view, points);
                Settle();
            });
        })
        .Print("paste 1,000 lines", 1, "ms", {"program", "look"});
}

void Paste() {
    PastePass();
    QString paste;
    while (paste.size() < 5'000'000) paste += "S1 5A 8C 8B 8D\nS2 8A 40 41 0C\nnote: fading, QRM\n";
    // Into the empty box, as Ctrl+V inserts it.
    Alternate(
        [&] {
            ProgramSide program({});
            return Measure([&] {
                program.box->insertPlainText(paste);
                Settle();
            });
        },
        [&] {
            QPlainTextEdit box;
            LikeTheInputBox(&box);
            box.show();
            Settle();
            return Measure([&] {
                box.insertPlainText(paste);
                Settle();
            });
        })
        .Print("paste 5 MB", 1, "ms");
}

void Hostile() {
    QString manyLines;
    for (int i = 0; i < 200'000; ++i) manyLines += i % 2 ? "S1 5A 8C 8B 8D\n" : "S2 8A 40 41 0C\n";
    KeystrokeComparisons("200,000 frames", manyLines, 200'000);
    const QString longLine = "S1 " + QString(1'000'000, 'A') + "\n";
    ProgramSide program(longLine);
    BareSide bare(longLine, program.ChartedPoints());
    const auto nothing = [](bool) {};
    program.box->moveCursor(QTextCursor::End);
    bare.box->moveCursor(QTextCursor::End);
    Alternate([&] { return Keystrokes(program.box, Qt::Key_X, nothing); },
              [&] { return Keystrokes(bare.box, Qt::Key_X, nothing); })
        .Print("key after one line of 1 MB", 1000, "us");
}

// --- Start-up ----------------------------------------------------------------------------------

struct FirstPaint {
    Cost cost;
    long kib = 0;
};

FirstPaint Start(const QString& program) {
    QProcess child;
    QElapsedTimer timer;
    timer.start();
    child.start(QCoreApplication::applicationDirPath() + QLatin1Char('/') + program, {});
    child.waitForReadyRead(30000);
    const double wall = static_cast<double>(timer.nsecsElapsed()) / 1e6;
    const QList<QByteArray> report = child.readAllStandardOutput().trimmed().split(' ');
    child.waitForFinished(30000);
    if (report.size() != 3) {
        std::fprintf(stderr, "%s did not report its first paint\n", qPrintable(program));
        std::exit(1);
    }
    return {{report[2].toDouble(), wall}, report[1].toLong()};
}

// Start-ups of `first` and `second` in alternating rounds, with their resident memory.
void CompareStartups(const char* what, const QString& first, const QString& second,
                     std::pair<const char*, const char*> sides) {
    std::vector<long> kib[2];
    const Comparison comparison = Alternate(
        [&] {
            const FirstPaint paint = Start(first);
            kib[0].push_back(paint.kib);
            return paint.cost;
        },
        [&] {
            const FirstPaint paint = Start(second);
            kib[1].push_back(paint.kib);
            return paint.cost;
        });
    comparison.Print(what, 1, "ms", sides);
    std::vector<double> ratios;
    for (std::size_t i = 0; i < kib[0].size(); ++i)
        ratios.push_back(static_cast<double>(kib[0][i]) / static_cast<double>(kib[1][i]));
    std::sort(ratios.begin(), ratios.end());
    std::sort(kib[0].begin(), kib[0].end());
    std::sort(kib[1].begin(), kib[1].end());
    std::printf("%-42s %s %ld KiB  %s %ld KiB  ratio %.2f / %.2f / %.2f\n",
                "  resident memory at first paint", sides.first, kib[0][kib[0].size() / 2],
                sides.second, kib[1][kib[1].size() / 2], ratios.front(), ratios[ratios.size() / 2],
                ratios.back());
}

// The program against the bare window; then, to tell what the window's controls cost from what
// the program adds to them, a window with the same controls at Qt's defaults against both.
void Startup() {
    const QString program = QStringLiteral("startup_program");
    const QString bare = QStringLiteral("startup_bare");
    const QString controls = QStringLiteral("startup_controls");
    CompareStartups("start-up to first paint", program, bare, {"program", "bare"});
    CompareStartups("start-up, the controls at Qt's defaults", controls, bare,
                    {"controls", "bare"});
    CompareStartups("start-up, program against those controls", program, controls,
                    {"program", "controls"});
    CompareStartups("start-up, program against the controls' look", program,
                    QStringLiteral("startup_look"), {"program", "look"});
}

constexpr const char* Usage =
    "usage: window_benchmark [keys] [paste] [startup] [hostile] [--rounds=N]\n"
    "Compares the program with bare Qt widgets doing the same visible work, in N alternating\n"
    "rounds (default 7), and prints each ratio as min / median / max. No section named: keys,\n"
    "paste and startup. Run it under an X server from the build folder.\n";

}  // namespace

int main(int argc, char* argv[]) {
    // The arguments are read before Qt starts, so that --help needs no display.
    const QStringList known = {"keys", "paste", "startup", "hostile"};
    QStringList sections;
    for (int i = 1; i < argc; ++i) {
        const QString argument = QString::fromLocal8Bit(argv[i]);
        bool numeric = false;
        if (argument == QLatin1String("--help") || argument == QLatin1String("-h")) {
            std::fputs(Usage, stdout);
            return 0;
        }
        if (argument.startsWith(QStringLiteral("--rounds="))) {
            Rounds = argument.mid(9).toInt(&numeric);
            if (numeric && Rounds >= 1) continue;
        } else if (known.contains(argument)) {
            sections << argument;
            continue;
        }
        std::fprintf(stderr, "window_benchmark: not understood: %s\n%s", qPrintable(argument),
                     Usage);
        return 2;
    }
    QApplication app(argc, argv);
    if (sections.isEmpty()) sections = {"keys", "paste", "startup"};
    std::printf("ratios program / bare, min / median / max over %d rounds\n", Rounds);
    if (sections.contains("keys")) Keys();
    if (sections.contains("paste")) Paste();
    if (sections.contains("startup")) Startup();
    if (sections.contains("hostile")) Hostile();
    return 0;
}
