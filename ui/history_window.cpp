/*
 * Shows one channel of a satellite's archived frames over time, with an optional second channel on
 * its own right-hand axis. Reload opens the archive and takes its time window from the span box,
 * or from a dragged range. It reads points through read, folds them into one point per pass when
 * there are more than ManyFrames, and hands them to draw, which fills the series, scales the axes
 * and writes the summary. points_ and secondPoints_ are shared by draw, Csv, OpenPassAt and
 * DeletePassesBefore. drawing_ stops draw's own axis changes from counting as a drag, and
 * choosing_ lets Choose set all boxes with one reload.
 */
#include "ui/history_window.h"

#include <QApplication>
#include <QChart>
#include <QChartView>
#include <QClipboard>
#include <QComboBox>
#include <QDateTimeAxis>
#include <QDateTimeEdit>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineSeries>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QSaveFile>
#include <QScatterSeries>
#include <QScopeGuard>
#include <QShortcut>
#include <QStandardPaths>
#include <QTimer>
#include <QVBoxLayout>
#include <QValueAxis>
#include <algorithm>
#include <cmath>
#include <limits>
#include <map>

#include "archive/channel_values.h"
#include "core/channels.h"
#include "ui/colours.h"
#include "ui/fonts.h"
#include "ui/geometry.h"
#include "ui/main_window.h"

namespace kestrin::ui {
namespace {

// The window's layout, in twips.
constexpr int ClientWidth = 12600;
constexpr int ClientHeight = 7200;
// Each rect is left, top, width and height in twips. At 15 twips a pixel, the 120-twip margin
// becomes (120+7)/15 = 8 pixels and the 330-twip row 22 pixels.
constexpr TwipsRect SatelliteRect{120, 120, 1560, 330};
constexpr TwipsRect ChannelRect{1770, 120, 2040, 330};
constexpr TwipsRect SecondRect{3900, 120, 2040, 330};
constexpr TwipsRect SpanRect{6030, 120, 1200, 330};
constexpr TwipsRect CopyRect{7320, 120, 900, 330};
constexpr TwipsRect SaveRect{8310, 120, 1560, 330};
constexpr TwipsRect DeleteRect{9960, 120, 2520, 330};
constexpr TwipsRect ChartRect{120, 570, 12360, 6060};
constexpr TwipsRect SummaryRect{120, 6720, 12360, 330};

// The ring's diameter, in pixels, as QScatterSeries measures marker size.
constexpr qreal DoubtfulMarkerSize = 10;  // as the main chart's ring
const QColor LineBlue(0x1F, 0x4E, 0x9A);  // the main chart's line
// The thin per-pass lowest and highest lines, shown only when points are folded per pass.
const QColor RangeGrey(0x9A, 0xA8, 0xBF);
const QColor SecondGreen(0x2E, 0x7D, 0x32);

// UtcOf and TimeOf both count milliseconds since the Unix epoch. TimeOf marks its result as UTC,
// so every time built from the archive prints as UTC.
archive::UtcTime UtcOf(const QDateTime& time) {
    return archive::UtcTime(std::chrono::milliseconds(time.toMSecsSinceEpoch()));
}

QDateTime TimeOf(archive::UtcTime time) {
    return QDateTime::fromMSecsSinceEpoch(time.time_since_epoch().count(), Qt::UTC);
}

// Empty when FindChannel knows no channel of that index.
QString ChannelName(int index) {
    const ChannelInfo* channel = FindChannel(index);
    return channel ? QString::fromStdString(ChannelTitle(*channel)) : QString();
}

// ISO 8601 with milliseconds, always converted to UTC, for the CSV's time column.
QString UtcText(const QDateTime& time) {
    return time.toUTC().toString(Qt::ISODateWithMs);
}

// One point per pass: the mean of its sure values between their lowest and highest; a pass of
// doubtful values only is drawn from them, ringed.
std::vector<HistoryPoint> PerPass(const std::vector<HistoryPoint>& frames) {
    // Running totals for one pass. sure records whether a sure value has been seen yet; the
    // infinities let the first value counted set both low and high.
    struct Sums {
        double sum = 0;
        long long count = 0;
        double low = std::numeric_limits<double>::infinity();
        double high = -std::numeric_limits<double>::infinity();
        bool sure = false;
    };
    std::vector<HistoryPoint> passes;
    std::vector<Sums> sums;
    // Maps each pass to its slot in passes and sums, so frames of one pass need not be adjacent.
    // The first frame met of a pass supplies the point's time and other fields.
    std::map<archive::PassId, std::size_t> index;
    for (const HistoryPoint& frame : frames) {
        const auto [at, made] = index.try_emplace(frame.pass, passes.size());
        if (made) {
            passes.push_back(frame);
            passes.back().frames = 0;
            sums.emplace_back();
        }
        ++passes[at->second].frames;
        Sums& s = sums[at->second];
        // Once a pass has a sure value, doubtful ones are skipped, and the first sure value wipes
        // the doubtful values summed before it. Values 9 (doubtful), 4, 6 give mean 5 and range 4
        // to 6. A pass of only doubtful 9 and 11 gives mean 10 and stays doubtful.
        if (frame.doubtful && s.sure) continue;
        if (!frame.doubtful && !s.sure) s = Sums{.sure = true};  // doubtful ones no longer count
        s.sum += frame.value;
        ++s.count;
        s.low = std::min(s.low, frame.value);
        s.high = std::max(s.high, frame.value);
    }
    for (std::size_t i = 0; i < passes.size(); ++i) {
        // count is never zero. A pass's first frame is always summed: it is either sure, or
        // doubtful while sure is still false.
        passes[i].value = sums[i].sum / static_cast<double>(sums[i].count);
        passes[i].low = sums[i].low;
        passes[i].high = sums[i].high;
        passes[i].doubtful = !sums[i].sure;
    }
    // Passes stand in order of first appearance until here. Sorting by the time of each pass's
    // first frame gives the line points in ascending time.
    std::sort(passes.begin(), passes.end(),
              [](const HistoryPoint& a, const HistoryPoint& b) { return a.time < b.time; });
    return passes;
}

// A scale with round ends holding low to high, ticked every step, as the main chart's.
struct RoundScale {
    double low;
    double high;
    double step;  // 0: none found, the axis ticks as it likes
};

// Aims at about five steps, each 1, 2 or 5 times a power of ten, then widens the ends to multiples
// of the step. For 3.2 to 8.7: rough is 1.1, power 1, 1 is too small, so step 2, and the scale
// runs from 2 to 10.
RoundScale RoundRange(double low, double high) {
    // A flat range is opened by a tenth of its value, at least 1. A constant 50 becomes 45 to 55,
    // then rounds with step 2 to 44 to 56.
    if (high - low < 1e-9) {
        const double pad = std::max(1.0, std::fabs(high) * 0.1);
        low -= pad;
        high += pad;
    }
    const double rough = (high - low) / 5.0;
    // A range that is not finite comes back unrounded with step 0, which SetScale leaves to the
    // axis.
    if (!std::isfinite(rough) || rough <= 0.0) return {low, high, 0.0};
    const double power = std::pow(10.0, std::floor(std::log10(rough)));
    // The fallback of ten times power covers a rough step above five times power, such as 7 with
    // power 1, which gives step 10.
    double step = 10.0 * power;
    for (const double factor : {1.0, 2.0, 5.0}) {
        if (factor * power >= rough) {
            step = factor * power;
            break;
        }
    }
    const double roundLow = std::floor(low / step) * step;
    const double roundHigh = std::ceil(high / step) * step;
    // Rounding very large magnitudes can overflow to infinity. The bare range is then kept, with
    // step 0.
    if (!std::isfinite(roundLow) || !std::isfinite(roundHigh)) return {low, high, 0.0};
    return {roundLow, roundHigh, step};
}

// Ticks are anchored at the rounded low, so every tick lands on a multiple of the step. With step
// 0, the axis keeps whatever tick settings it already had.
void SetScale(QValueAxis* axis, double low, double high) {
    const RoundScale scale = RoundRange(low, high);
    axis->setRange(scale.low, scale.high);
    if (scale.step > 0) {
        axis->setTickType(QValueAxis::TicksDynamic);
        axis->setTickAnchor(scale.low);
        axis->setTickInterval(scale.step);
        // As many decimals as the step has.
        const int decimals =
            std::clamp(static_cast<int>(-std::floor(std::log10(scale.step))), 0, 6);
        axis->setLabelFormat(QStringLiteral("%.%1f").arg(decimals));
    }
}

// A modal dialog asking for a UTC time. Cancel gives an invalid QDateTime, which the constructor's
// default askBefore turns into nullopt.
QDateTime AskBefore(QWidget* parent, const QDateTime& suggested) {
    QDialog dialog(parent);
    dialog.setWindowTitle(HistoryWindow::tr("Delete passes before"));
    auto* layout = new QVBoxLayout(&dialog);
    auto* label = new QLabel(HistoryWindow::tr("Delete every pass that began before (UTC):"));
    auto* edit = new QDateTimeEdit(suggested.toUTC());
    // The edit works in UTC, so the time entered is compared directly with the archive's UTC pass
    // starts.
    edit->setTimeSpec(Qt::UTC);
    edit->setCalendarPopup(true);
    edit->setDisplayFormat(QStringLiteral("yyyy-MM-dd HH:mm"));
    label->setBuddy(edit);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(label);
    layout->addWidget(edit);
    layout->addWidget(buttons);
    return dialog.exec() == QDialog::Accepted ? edit->dateTime().toUTC() : QDateTime();
}

}  // namespace

// Builds the fixed layout from the twips rects and gives any hook the setup left empty a dialog
// default. It then wires the boxes, series and buttons and does the first Reload.
HistoryWindow::HistoryWindow(HistorySetup setup, QWidget* parent)
    : QWidget(parent, Qt::Window), setup_(std::move(setup)) {
    setObjectName(names::HistoryWindow);
    setWindowTitle(tr("History"));
    setAccessibleName(tr("History"));
    setAccessibleDescription(
        tr("One channel of every archived frame over time, for one satellite"));
    setFixedSize(ToPixels(ClientWidth, ClientHeight));
    setFont(LayoutFont(FontFace::SansSerif, 8.25));
    new QShortcut(QKeySequence(Qt::Key_Escape), this, this, &QWidget::close);
    // Only hooks the setup leaves empty get these dialog defaults; hooks the setup supplies are
    // kept as they are.
    if (!setup_.askBefore) {
        setup_.askBefore = [](QWidget* over, const QDateTime& suggested) {
            const QDateTime chosen = AskBefore(over, suggested);
            return chosen.isValid() ? std::optional<QDateTime>(chosen) : std::nullopt;
        };
    }
    if (!setup_.confirm) {
        setup_.confirm = [](QWidget* over, const QString& text) {
            return QMessageBox::question(over, tr("Delete passes"), text) == QMessageBox::Yes;
        };
    }
    if (!setup_.warn) {
        setup_.warn = [](QWidget* over, const QString& text) {
            QMessageBox::warning(over, tr("History"), text);
        };
    }

    const auto combo = [this](const TwipsRect& rect, const char* name, const QString& label) {
        auto* box = new QComboBox(this);
        box->setGeometry(ToPixels(rect));
        box->setObjectName(QLatin1String(name));
        box->setAccessibleName(label);
        box->setToolTip(label);
        return box;
    };
    satellite_ = combo(SatelliteRect, names::HistorySatellite, tr("Satellite"));
    satellite_->addItem(tr("Kestrin-2"), static_cast<int>(archive::Satellite::Kestrin2));
    satellite_->addItem(tr("Kestrin-3"), static_cast<int>(archive::Satellite::Kestrin3));
    satellite_->addItem(tr("Satellite unknown"), static_cast<int>(archive::Satellite::Unknown));
    // When the setup's satellite has no item, findData gives -1 and the box is left with no
    // selection.
    satellite_->setCurrentIndex(satellite_->findData(static_cast<int>(setup_.satellite)));
    channel_ = combo(ChannelRect, names::HistoryChannel, tr("Channel"));
    second_ = combo(SecondRect, names::HistorySecondChannel, tr("Second channel, on the right"));
    // Data 0 means no second channel. Reload reads a second series only when the chosen data is
    // non-zero.
    second_->addItem(tr("No second channel"), 0);
    // Both boxes list channels 1 to ChannelCount in order. In the channel box item i-1 holds
    // channel i, while the second box is shifted by one by its leading "none" item.
    for (int i = 1; i <= ChannelCount; ++i) {
        channel_->addItem(ChannelName(i), i);
        second_->addItem(ChannelName(i), i);
    }
    channel_->setCurrentIndex(4);  // battery 4, as the main chart starts
    span_ = combo(SpanRect, names::HistorySpan, tr("Span of time"));
    for (const auto& [text, span] :
         {std::pair{tr("Last pass"), HistorySpan::LastPass}, std::pair{tr("Day"), HistorySpan::Day},
          std::pair{tr("Week"), HistorySpan::Week}, std::pair{tr("Month"), HistorySpan::Month},
          std::pair{tr("All"), HistorySpan::All}})
        span_->addItem(text, static_cast<int>(span));
    span_->setCurrentIndex(span_->findData(static_cast<int>(setup_.span)));

    const auto button = [this](const TwipsRect& rect, const char* name, const QString& text,
                               const QString& description) {
        auto* push = new QPushButton(text, this);
        push->setGeometry(ToPixels(rect));
        push->setObjectName(QLatin1String(name));
        push->setAccessibleDescription(description);
        push->setToolTip(description);
        return push;
    };
    copy_ =
        button(CopyRect, names::HistoryCopy, tr("&Copy"), tr("Copy what the chart shows as CSV"));
    save_ = button(SaveRect, names::HistorySave, tr("&Save as CSV…"),
                   tr("Save what the chart shows as a CSV file"));
    delete_ = button(DeleteRect, names::HistoryDelete, tr("&Delete passes before…"),
                     tr("Remove the passes that began before a time, and their frames, from the "
                        "archive"));
    summary_ = new QLabel(this);
    summary_->setObjectName(names::HistorySummary);
    summary_->setGeometry(ToPixels(SummaryRect));

    chart_ = new QChart;
    view_ = new QChartView(chart_, this);
    view_->setObjectName(names::HistoryChart);
    view_->setGeometry(ToPixels(ChartRect));
    view_->setAccessibleName(tr("History chart"));
    view_->setRenderHint(QPainter::Antialiasing);
    // A span dragged across the chart is read again on its own; a right click widens it.
    view_->setRubberBand(QChartView::HorizontalRubberBand);
    view_->setToolTip(
        tr("Drag across the chart to look closer, right-click to look wider; click "
           "a point to open its pass"));
    // White in every theme, as the main chart: the doubtful red reads on it.
    chart_->setBackgroundBrush(QColor(Qt::white));
    chart_->setBackgroundRoundness(0);
    chart_->setMargins(QMargins(4, 4, 4, 4));
    // Axis labels use the system locale's number format, like LocalNumber in the main window's
    // copies.
    chart_->setLocalizeNumbers(true);
    chart_->setLocale(QLocale());
    chart_->legend()->setVisible(true);
    chart_->legend()->setAlignment(Qt::AlignBottom);
    // The legend text is fixed dark because the chart background stays white in every theme.
    chart_->legend()->setLabelColor(FixedText);

    series_ = new QLineSeries;
    series_->setObjectName(names::HistorySeries);
    QPen pen(LineBlue);
    pen.setWidthF(1.5);
    series_->setPen(pen);
    lows_ = new QLineSeries;
    highs_ = new QLineSeries;
    for (QLineSeries* range : {lows_, highs_}) {
        QPen thin(RangeGrey);
        thin.setWidthF(1);
        range->setPen(thin);
    }
    lows_->setName(tr("lowest of the pass"));
    highs_->setName(tr("highest of the pass"));
    // Hollow red rings drawn at the doubtful points' values on the same axes as the main line, so
    // each ring circles its point.
    doubtful_ = new QScatterSeries;
    doubtful_->setObjectName(names::HistoryDoubtful);
    doubtful_->setName(tr("doubtful"));
    doubtful_->setMarkerShape(QScatterSeries::MarkerShapeCircle);
    doubtful_->setMarkerSize(DoubtfulMarkerSize);
    doubtful_->setBrush(Qt::NoBrush);
    QPen ring(DoubtfulRed);
    ring.setWidthF(2);
    doubtful_->setPen(ring);
    secondSeries_ = new QLineSeries;
    QPen secondPen(SecondGreen);
    secondPen.setWidthF(1.5);
    secondSeries_->setPen(secondPen);

    timeAxis_ = new QDateTimeAxis;
    timeAxis_->setTitleText(tr("UTC"));
    valueAxis_ = new QValueAxis;
    secondAxis_ = new QValueAxis;
    secondAxis_->setLinePenColor(SecondGreen);
    secondAxis_->setLabelsColor(SecondGreen);
    chart_->addAxis(timeAxis_, Qt::AlignBottom);
    chart_->addAxis(valueAxis_, Qt::AlignLeft);
    chart_->addAxis(secondAxis_, Qt::AlignRight);
    // Every series shares the time axis. Only the second series takes the right-hand axis, so the
    // two channels scale independently.
    for (QAbstractSeries* series : std::initializer_list<QAbstractSeries*>{
             lows_, highs_, series_, doubtful_, secondSeries_}) {
        chart_->addSeries(series);
        series->attachAxis(timeAxis_);
        series->attachAxis(series == secondSeries_ ? secondAxis_ : valueAxis_);
    }

    // Any box change reloads. Changing the span also drops a dragged range, so the new span is
    // shown whole. While Choose sets the boxes, choosing_ holds the reload back.
    for (QComboBox* box : {satellite_, channel_, second_, span_})
        connect(box, &QComboBox::currentIndexChanged, this, [this, box] {
            if (box == span_) dragged_.reset();
            if (!choosing_) Reload();
        });
    // A range change made while draw runs is draw's own setRange and is ignored. Any other change
    // comes from the rubber band or a right click and is read again as a dragged span.
    connect(timeAxis_, &QDateTimeAxis::rangeChanged, this,
            [this](const QDateTime& from, const QDateTime& to) {
                if (drawing_) return;
                // After the chart's own zoom has redrawn; read the span again then.
                QTimer::singleShot(0, this, [this, from, to] { ShowSpan(from, to); });
            });
    // A click on the line or on a ring opens the pass nearest in time to the clicked x, which
    // holds milliseconds since the epoch.
    for (QXYSeries* series : std::initializer_list<QXYSeries*>{series_, doubtful_}) {
        connect(series, &QXYSeries::clicked, this, [this](const QPointF& point) {
            OpenPassAt(QDateTime::fromMSecsSinceEpoch(std::llround(point.x()), Qt::UTC));
        });
    }
    // Copy puts on the clipboard the same CSV text that Save writes to a file.
    connect(copy_, &QPushButton::clicked, this,
            [this] { QApplication::clipboard()->setText(Csv()); });
    connect(save_, &QPushButton::clicked, this, &HistoryWindow::saveCsv);
    connect(delete_, &QPushButton::clicked, this, &HistoryWindow::DeletePassesBefore);
    setTabOrder(satellite_, channel_);
    setTabOrder(channel_, second_);
    setTabOrder(second_, span_);
    setTabOrder(span_, copy_);
    setTabOrder(copy_, save_);
    setTabOrder(save_, delete_);
    drawing_ = false;
    Reload();
}

// Stores the span in UTC. While set, it overrides the span box in Reload and draw until a span
// change or Choose clears it.
void HistoryWindow::ShowSpan(const QDateTime& from, const QDateTime& to) {
    dragged_ = std::pair{from.toUTC(), to.toUTC()};
    Reload();
}

// Finds the shown point nearest in time, looks up its pass in a freshly opened archive, and emits
// openKeptCopy with copy.txt from that pass's folder. If the archive can't be read, or the file is
// missing, the operator is warned instead.
void HistoryWindow::OpenPassAt(const QDateTime& time) {
    if (points_.empty()) return;
    const auto nearest = std::min_element(
        points_.begin(), points_.end(), [&time](const HistoryPoint& a, const HistoryPoint& b) {
            // Among points equally near, min_element keeps the earliest in the list.
            return std::llabs(a.time.msecsTo(time)) < std::llabs(b.time.msecsTo(time));
        });
    archive::ArchiveError error;
    const std::optional<archive::Archive> opened =
        archive::Archive::Open(std::filesystem::path(setup_.archiveFile.toStdU16String()), error);
    const std::optional<std::vector<archive::PassSummary>> passes =
        opened ? opened->Passes(error) : std::nullopt;
    if (!passes) {
        setup_.warn(
            this, tr("The history cannot be read: %1").arg(QString::fromStdString(error.message)));
        return;
    }
    const auto pass =
        std::find_if(passes->begin(), passes->end(),
                     [&nearest](const archive::PassSummary& p) { return p.id == nearest->pass; });
    // A pass no longer in the archive gives an empty folder and is reported as having no kept
    // copy.
    const QString folder = pass == passes->end() ? QString() : QString::fromStdString(pass->folder);
    const QString copy = QDir(folder).filePath(QStringLiteral("copy.txt"));
    if (folder.isEmpty() || !QFileInfo::exists(copy)) {
        setup_.warn(this,
                    tr("The pass of %1 has no kept copy to open.")
                        .arg(nearest->time.toString(QStringLiteral("yyyy-MM-dd HH:mm 'UTC'"))));
        return;
    }
    emit openKeptCopy(copy);
}

// Clears any dragged range and sets all four boxes under choosing_, so their change signals don't
// reload. It then reloads once with the final choice.
void HistoryWindow::Choose(archive::Satellite satellite, int channel, HistorySpan span,
                           int secondChannel) {
    dragged_.reset();
    choosing_ = true;
    satellite_->setCurrentIndex(satellite_->findData(static_cast<int>(satellite)));
    channel_->setCurrentIndex(channel_->findData(channel));
    span_->setCurrentIndex(span_->findData(static_cast<int>(span)));
    second_->setCurrentIndex(second_->findData(secondChannel));
    choosing_ = false;
    Reload();
}

// Reads the chosen satellite's frames of the channel's kind in the window and converts them
// through the setup's table. Each frame becomes one point whose value also serves as low and high,
// with frame count 1. Only onlyPass's points are kept when it is given. With no such channel or no
// table the result is empty; an archive error goes to the summary and also gives no points.
std::vector<HistoryPoint> HistoryWindow::read(const archive::Archive& archive, int channel,
                                              archive::UtcTime from, archive::UtcTime to,
                                              std::optional<archive::PassId> onlyPass) {
    const ChannelInfo* info = FindChannel(channel);
    if (info == nullptr || setup_.table == nullptr) return {};
    const auto satellite = static_cast<archive::Satellite>(satellite_->currentData().toInt());
    archive::ArchiveError error;
    const std::optional<std::vector<archive::StoredFrame>> frames =
        archive.Frames(satellite, from, to, info->kind, error);
    if (!frames) {
        summary_->setText(QString::fromStdString(error.message));
        return {};
    }
    std::vector<HistoryPoint> points;
    points.reserve(frames->size());
    for (const archive::ChannelPoint& point :
         archive::ChannelHistory(*setup_.table, *frames, channel)) {
        if (onlyPass && point.pass != *onlyPass) continue;
        points.push_back({TimeOf(point.received), point.value, point.value, point.value,
                          point.doubtful, 1, point.pass});
    }
    return points;
}

// Rebuilds points_ and secondPoints_ from scratch. With no archive file, or one that won't open,
// the cleared points are drawn as empty axes and the summary says why.
void HistoryWindow::Reload() {
    points_.clear();
    secondPoints_.clear();
    archive::ArchiveError error;
    std::optional<archive::Archive> opened;
    if (!setup_.archiveFile.isEmpty()) {
        opened = archive::Archive::Open(std::filesystem::path(setup_.archiveFile.toStdU16String()),
                                        error);
    }
    if (!opened) {
        draw();
        summary_->setText(
            setup_.archiveFile.isEmpty()
                ? tr("No history is kept")
                : tr("The history cannot be read: %1").arg(QString::fromStdString(error.message)));
        return;
    }
    const auto span = static_cast<HistorySpan>(span_->currentData().toInt());
    const QDateTime now = setup_.now();
    // A default-constructed from is the epoch itself, so All reads from the start. The upper end,
    // a hundred years past now, is open in practice.
    archive::UtcTime from{};
    archive::UtcTime to = UtcOf(now.addYears(100));
    std::optional<archive::PassId> onlyPass;
    switch (span) {
        case HistorySpan::Day:
            from = UtcOf(now.addDays(-1));
            break;
        case HistorySpan::Week:
            from = UtcOf(now.addDays(-7));
            break;
        case HistorySpan::Month:
            from = UtcOf(now.addMonths(-1));
            break;
        case HistorySpan::All:
            break;
        // Walks the pass list from its end, skipping passes with no frames, and tries at most 50
        // others. Each is read from an hour before its start to a day after, until one yields
        // points of this channel and satellite. If none does, points_ stays empty, and the last
        // pass tried sets the window and onlyPass for the second channel.
        case HistorySpan::LastPass: {
            // The newest pass with frames of this channel: passes hold frames from their start.
            const std::optional<std::vector<archive::PassSummary>> passes = opened->Passes(error);
            if (!passes) break;
            // Those of other satellites are passed over; a few dozen at most are looked into.
            int looked = 0;
            for (auto pass = passes->rbegin(); pass != passes->rend() && looked < 50; ++pass) {
                if (pass->frames == 0) continue;
                ++looked;
                onlyPass = pass->id;
                from = pass->start - std::chrono::hours(1);
                to = pass->start + std::chrono::hours(24);
                points_ = read(*opened, channel_->currentData().toInt(), from, to, onlyPass);
                if (!points_.empty()) break;
            }
            break;
        }
    }
    // A dragged span replaces the window, moving its end one millisecond later, and lifts any
    // limit to one pass.
    if (dragged_) {
        from = UtcOf(dragged_->first);
        to = UtcOf(dragged_->second.addMSecs(1));
        onlyPass.reset();
    }
    // Without a drag, LastPass has already read its points inside the loop.
    if (span != HistorySpan::LastPass || dragged_)
        points_ = read(*opened, channel_->currentData().toInt(), from, to, onlyPass);
    const int second = second_->currentData().toInt();
    // The second channel is read over the same window and pass limit as the first.
    if (second != 0) secondPoints_ = read(*opened, second, from, to, onlyPass);
    // The test counts the first channel's points only. When it has more than ManyFrames, both
    // series are folded per pass, so the second is folded even when it is small.
    perPass_ = points_.size() > ManyFrames;
    if (perPass_) {
        points_ = PerPass(points_);
        secondPoints_ = PerPass(secondPoints_);
    }
    draw();
}

// Fills the series from points_ and secondPoints_, then sets the axes, summary and buttons. The
// scope guard keeps drawing_ set until return, so the rangeChanged signals caused here aren't
// taken for a drag.
void HistoryWindow::draw() {
    drawing_ = true;
    const auto drawn = qScopeGuard([this] { drawing_ = false; });
    const QString title = channel_->currentText();
    series_->setName(perPass_ ? tr("%1, mean of each pass").arg(title) : title);
    QList<QPointF> line;
    QList<QPointF> lows;
    QList<QPointF> highs;
    QList<QPointF> rings;
    line.reserve(static_cast<qsizetype>(points_.size()));
    double low = std::numeric_limits<double>::infinity();
    double high = -low;
    for (const HistoryPoint& point : points_) {
        const auto x = static_cast<qreal>(point.time.toMSecsSinceEpoch());
        line.append({x, point.value});
        if (perPass_) {
            lows.append({x, point.low});
            highs.append({x, point.high});
        }
        // Rings repeat each doubtful point at its value, whether it is a single frame or a folded
        // pass.
        if (point.doubtful) rings.append({x, point.value});
        // Unfolded points have low and high equal to the value, so this is the value range. When
        // folded, it takes in the range lines too.
        low = std::min(low, point.low);
        high = std::max(high, point.high);
    }
    series_->replace(line);
    // Point markers are shown only for 200 points or fewer.
    series_->setPointsVisible(points_.size() <= 200);
    lows_->replace(lows);
    highs_->replace(highs);
    lows_->setVisible(perPass_);
    highs_->setVisible(perPass_);
    doubtful_->replace(rings);

    QList<QPointF> second;
    double secondLow = std::numeric_limits<double>::infinity();
    double secondHigh = -secondLow;
    for (const HistoryPoint& point : secondPoints_) {
        second.append({static_cast<qreal>(point.time.toMSecsSinceEpoch()), point.value});
        secondLow = std::min(secondLow, point.value);
        secondHigh = std::max(secondHigh, point.value);
    }
    secondSeries_->replace(second);
    secondSeries_->setName(second_->currentData().toInt() != 0 ? second_->currentText()
                                                               : QString());
    secondSeries_->setVisible(!secondPoints_.empty());
    secondAxis_->setVisible(!secondPoints_.empty());

    // A dragged span keeps its exact time range even when it holds nothing, and the value axis is
    // rescaled only if there are points. With no points and no drag, the last day and a 0 to 1
    // value range are shown.
    if (dragged_) {
        // The span dragged, as it was dragged, whatever it holds.
        timeAxis_->setRange(dragged_->first, dragged_->second);
        if (!points_.empty()) SetScale(valueAxis_, low, high);
    } else if (points_.empty()) {
        const QDateTime now = setup_.now();
        timeAxis_->setRange(now.addDays(-1), now);
        valueAxis_->setRange(0, 1);
    } else {
        QDateTime first = points_.front().time;
        QDateTime last = points_.back().time;
        // A single point in time gets a minute on each side, so the time axis has width.
        if (first == last) {
            first = first.addSecs(-60);
            last = last.addSecs(60);
        }
        timeAxis_->setRange(first, last);
        SetScale(valueAxis_, low, high);
    }
    // The second axis is rescaled only when its series has points. Otherwise it is hidden with the
    // series.
    if (!second.isEmpty()) {
        SetScale(secondAxis_, secondLow, secondHigh);
    }
    // A time range of two days or more shows dates only. Shorter ranges show month, day and time.
    const bool days = timeAxis_->min().daysTo(timeAxis_->max()) >= 2;
    timeAxis_->setFormat(days ? QStringLiteral("yyyy-MM-dd") : QStringLiteral("MM-dd HH:mm"));
    timeAxis_->setTickCount(6);

    // frames adds each point's frame count: 1 per unfolded point, the pass's count when folded.
    // doubtful counts points, so when folded it counts passes.
    long long frames = 0;
    std::size_t doubtful = 0;
    for (const HistoryPoint& point : points_) {
        frames += point.frames;
        doubtful += point.doubtful ? 1 : 0;
    }
    QString text = perPass_ ? tr("%1 frames in %2 passes, each drawn as its mean between its "
                                 "lowest and highest value")
                                  .arg(frames)
                                  .arg(points_.size())
                            : tr("%1 frames").arg(frames);
    if (doubtful > 0) text += tr("; %1 doubtful, ringed").arg(doubtful);
    summary_->setText(text);
    summary_->setAccessibleName(text);
    // Copy and Save follow the first channel: they are off whenever it shows no points.
    copy_->setEnabled(!points_.empty());
    save_->setEnabled(!points_.empty());
}

// Writes points_ and then secondPoints_ under one header, each row naming its channel in quotes.
// Per-pass rows carry the point's time, pass, frame count and min, mean and max. Numbers have 10
// significant digits and, since the placeholders carry no L, '.' as the decimal mark in any
// locale.
QString HistoryWindow::Csv() const {
    const QString title = channel_->currentText();
    const bool second = !secondPoints_.empty();
    QString csv;
    if (perPass_) {
        // The time column holds each folded point's time, which PerPass takes from the first frame
        // it met of that pass.
        csv = QStringLiteral("pass_start_utc,pass,frames,channel,min,mean,max,all_doubtful\n");
        const auto rows = [&csv](const std::vector<HistoryPoint>& points, const QString& name) {
            for (const HistoryPoint& p : points) {
                csv += QStringLiteral("%1,%2,%3,\"%4\",%5,%6,%7,%8\n")
                           .arg(UtcText(p.time))
                           .arg(p.pass)
                           .arg(p.frames)
                           .arg(name)
                           .arg(p.low, 0, 'g', 10)
                           .arg(p.value, 0, 'g', 10)
                           .arg(p.high, 0, 'g', 10)
                           .arg(p.doubtful ? 1 : 0);
            }
        };
        rows(points_, title);
        if (second) rows(secondPoints_, second_->currentText());
        return csv;
    }
    csv = QStringLiteral("received_utc,pass,channel,value,doubtful\n");
    const auto rows = [&csv](const std::vector<HistoryPoint>& points, const QString& name) {
        for (const HistoryPoint& p : points) {
            csv += QStringLiteral("%1,%2,\"%3\",%4,%5\n")
                       .arg(UtcText(p.time))
                       .arg(p.pass)
                       .arg(name)
                       .arg(p.value, 0, 'g', 10)
                       .arg(p.doubtful ? 1 : 0);
        }
    };
    rows(points_, title);
    if (second) rows(secondPoints_, second_->currentText());
    return csv;
}

// Without a chooseSavePath hook, or when it returns an empty path, nothing is written. QSaveFile
// writes to a temporary file and replaces the target only on commit, so a failed save leaves any
// older file as it was.
void HistoryWindow::saveCsv() {
    const QString suggested =
        QDir(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation))
            .filePath(QStringLiteral("kestrin_history.csv"));
    const QString path = setup_.chooseSavePath ? setup_.chooseSavePath(this, suggested) : QString();
    if (path.isEmpty()) return;
    QSaveFile file(path);
    const QByteArray bytes = Csv().toUtf8();
    // Failing to open, a short write or a failed commit each end in the same warning with the
    // file's error text.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        setup_.warn(this, tr("%1 could not be saved:\n%2")
                              .arg(QDir::toNativeSeparators(path), file.errorString()));
}

// Asks for a time, suggesting the first shown point or a year back. It counts the passes that
// began before it and their frames, confirms with those counts, deletes through the archive and
// reloads.
void HistoryWindow::DeletePassesBefore() {
    const QDateTime suggested = points_.empty() ? setup_.now().addYears(-1) : points_.front().time;
    const std::optional<QDateTime> before = setup_.askBefore(this, suggested);
    // Cancel, or an invalid time, leaves the archive untouched.
    if (!before || !before->isValid()) return;
    archive::ArchiveError error;
    std::optional<archive::Archive> opened =
        archive::Archive::Open(std::filesystem::path(setup_.archiveFile.toStdU16String()), error);
    std::optional<std::vector<archive::PassSummary>> passes;
    if (opened) passes = opened->Passes(error);
    if (!passes) {
        setup_.warn(
            this, tr("The history cannot be read: %1").arg(QString::fromStdString(error.message)));
        return;
    }
    long long frames = 0;
    long long count = 0;
    for (const archive::PassSummary& pass : *passes) {
        // Counted strictly before: a pass starting exactly at the chosen time is not counted.
        if (pass.start >= UtcOf(*before)) continue;
        frames += pass.frames;
        ++count;
    }
    const QString when = before->toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm 'UTC'"));
    // When no pass would go, the operator is told so and no confirmation is asked.
    if (count == 0) {
        setup_.warn(this, tr("No pass began before %1.").arg(when));
        return;
    }
    if (!setup_.confirm(this, tr("Delete the %1 passes that began before %2, and their %3 "
                                 "frames, from the history? This cannot be undone.")
                                  .arg(count)
                                  .arg(when)
                                  .arg(frames)))
        return;
    // The archive opened for counting also does the deletion. On failure, the warning says nothing
    // was deleted and no reload follows.
    if (!opened->DeletePassesBefore(UtcOf(*before), error)) {
        setup_.warn(this, tr("Nothing was deleted: %1").arg(QString::fromStdString(error.message)));
        return;
    }
    // Reload reads again from the archive, so the chart and summary show what remains.
    Reload();
}

}  // namespace kestrin::ui
