// The bare start-up window with the program's controls added as they stand at start-up, at Qt's
// defaults (font, style, chart) and linked to Qt only: the input box with its scroll bar, the
// titled group of eight option buttons, fields and units, the framed chart with its two value
// axes (their labels as Qt draws them), the screenshot button and the status line beside it with
// the notice the program shows at start-up beside the sample table. Against the bare window it
// shows what the controls themselves cost; against the program, what the program adds to them.
// Built a second time as startup_look (KESTRIN_LAYOUT_FONTS), the controls have the layout's
// fonts as the program finds them on Linux, so that the program is measured against a window
// that looks as it does.
#include <QApplication>
#include <QChartView>
#include <QDir>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QLineSeries>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QValueAxis>

#include "bench/bare_window.h"
#include "bench/first_paint.h"

namespace {

[[maybe_unused]] QFont Font(const char* family, double points, bool bold = false) {
    QFont font{QString::fromLatin1(family)};
    font.setPointSizeF(points);
    font.setBold(bold);
    return font;
}

// Gives a control the layout's font; at Qt's defaults, nothing.
void SetLayoutFont([[maybe_unused]] QWidget* control, [[maybe_unused]] const char* family,
                   [[maybe_unused]] double points, [[maybe_unused]] bool bold = false) {
#ifdef KESTRIN_LAYOUT_FONTS
    control->setFont(Font(family, points, bold));
#endif
}

constexpr const char* Sans = "Liberation Sans";  // for MS Sans Serif
constexpr const char* Mono = "Liberation Mono";  // for Courier New

struct Channel {
    const char* name;
    const char* unit;
};
constexpr Channel Channels[] = {{"RSSI", ""},         {"Batt Ch #1", "V"}, {"Batt Ch #2", "V"},
                                {"Batt Ch #3", "V"},  {"Batt Ch #4", "V"}, {"Temp Batt A", "C"},
                                {"Temp Batt B", "C"}, {"Solar Curr", "mA"}};

void AddReadout(QWidget* parent) {
    auto* title = new QLabel(QStringLiteral("Telemetry"), parent);
    title->setGeometry(8, 97, 100, 16);
    SetLayoutFont(title, Sans, 8.25, true);
    auto* group = new QFrame(parent);
    SetLayoutFont(group, Sans, 8.25);
    group->setFrameShape(QFrame::StyledPanel);
    group->setGeometry(8, 113, 649, 62);
    // Three columns, as the program sets them out: three rows, two, three.
    constexpr int Columns[] = {0, 0, 0, 1, 1, 2, 2, 2};
    constexpr int Rows[] = {0, 1, 2, 0, 1, 0, 1, 2};
    for (int i = 0; i < 8; ++i) {
        const int left = 15 + Columns[i] * 208;
        const int top = 6 + Rows[i] * 16;
        auto* option = new QRadioButton(QString::fromLatin1(Channels[i].name), group);
        option->setGeometry(left, top, 110, 16);
        auto* field = new QLineEdit(group);
        field->setGeometry(left + 120, top, 48, 18);
        auto* unit = new QLabel(QString::fromLatin1(Channels[i].unit), group);
        unit->setGeometry(left + 176, top, 24, 16);
    }
}

void AddChart(QWidget* parent) {
    auto* frame = new QFrame(parent);
    frame->setFrameShape(QFrame::StyledPanel);
    frame->setGeometry(8, 184, 649, 297);
    auto* view = new QChartView(frame);
    view->setGeometry(1, 1, 647, 295);
    auto* series = new QLineSeries;
    view->chart()->addSeries(series);
    view->chart()->legend()->hide();  // the program's chart has none
    auto* frames = new QValueAxis;
    auto* values = new QValueAxis;
#ifdef KESTRIN_LAYOUT_FONTS
    frames->setLabelsFont(Font(Sans, 8.25));
    values->setLabelsFont(Font(Sans, 8.25));
#endif
    view->chart()->addAxis(frames, Qt::AlignBottom);
    view->chart()->addAxis(values, Qt::AlignLeft);
    series->attachAxis(frames);
    series->attachAxis(values);
}

// Borderless, on the button face, holding the notice the program shows when it starts with the
// made-up sample table beside it, as it does here.
void AddStatusLine(QWidget* parent) {
    auto* status = new QLineEdit(parent);
    SetLayoutFont(status, Sans, 8.25);
    status->setFrame(false);
    status->setGeometry(48, 488, 433, 17);
    QPalette palette = status->palette();
    palette.setColor(QPalette::Base, parent->palette().color(QPalette::Button));
    status->setPalette(palette);
    const QString table = QDir(QCoreApplication::applicationDirPath()).filePath("kestrin_conv.csv");
    status->setText(QStringLiteral("Made-up sample calibration: replace %1").arg(table));
    status->setCursorPosition(0);
}

}  // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    kestrin::bench::FirstPaint watcher;
    app.installEventFilter(&watcher);
    QMainWindow window;
    kestrin::bench::AddProgramMenus(window);
    auto* central = new QWidget;
    central->setFixedSize(663, 516);  // the program's client area
    SetLayoutFont(central, Sans, 9.75, true);
    auto* box = new QPlainTextEdit(central);
    SetLayoutFont(box, Mono, 9);
    box->setGeometry(8, 0, 649, 89);
    box->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    AddReadout(central);
    AddChart(central);
    auto* screenshot = new QPushButton(QStringLiteral("S"), central);
    screenshot->setGeometry(8, 488, 33, 17);
    SetLayoutFont(screenshot, Sans, 8.25);
    AddStatusLine(central);
    window.setCentralWidget(central);
    window.adjustSize();
    window.show();
    return QApplication::exec();
}
