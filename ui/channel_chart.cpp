#include "ui/channel_chart.h"

#include <QAction>
#include <QChart>
#include <QChartView>
#include <QContextMenuEvent>
#include <QGraphicsLayout>
#include <QGraphicsLineItem>
#include <QHelpEvent>
#include <QLineSeries>
#include <QLocale>
#include <QMenu>
#include <QScatterSeries>
#include <QToolTip>
#include <QValueAxis>
#include <algorithm>
#include <cmath>

#include "core/frame_store.h"
#include "pass/copy_model.h"
#include "ui/colours.h"
#include "ui/fonts.h"
#include "ui/geometry.h"

namespace kestrin::ui {
namespace {

constexpr TwipsRect ChartRect{120, 240, 9495, 4095};
constexpr int PointReach = 8;  // pixels from a point that still count as on it

// A value as the readout writes it, with the channel's unit.
QString ValueText(const ChannelInfo& channel, double value) {
    const QString text = QString::fromStdString(
        ChannelValueText(channel, value, QString(QLocale().decimalPoint()).toStdString()));
    return channel.unit.empty()
               ? text
               : text + QLatin1Char(' ') +
                     QString::fromUtf8(channel.unit.data(),
                                       static_cast<qsizetype>(channel.unit.size()));
}

// Step between row labels, so that at most about twenty of them stand on the axis.
int LabelStep(int rows) {
    for (const int step : {1, 2, 5, 10, 20, 25, 50}) {
        if (rows <= step * 20) return step;
    }
    return 100;
}

// A scale that starts and ends on round numbers and holds low to high, as a person would draw
// the axis: steps of 1, 2 or 5 times a power of ten, about five of them.
struct AxisScale {
    double low;
    double high;
    double step;
};

AxisScale NiceScale(double low, double high) {
    if (high - low < 1e-9) {
        const double pad = std::max(1.0, std::fabs(high) * 0.1);
        low -= pad;
        high += pad;
    }
    const double rough = (high - low) / 5.0;
    // Values near the limits of a double (a hostile calibration table) get the plain range.
    if (!std::isfinite(rough) || rough <= 0.0) return {low, high, 0.0};
    const double power = std::pow(10.0, std::floor(std::log10(rough)));
    double step = 10.0 * power;
    for (const double factor : {1.0, 2.0, 5.0}) {
        if (factor * power >= rough) {
            step = factor * power;
            break;
        }
    }
    const AxisScale scale{std::floor(low / step) * step, std::ceil(high / step) * step, step};
    if (!std::isfinite(scale.low) || !std::isfinite(scale.high)) return {low, high, 0.0};
    return scale;
}

// Points up to this many each get a marker.
constexpr int MarkedRows = 20;
constexpr qreal DoubtfulMarkerSize = 10;  // a little larger than the line's markers, to ring them

// Exactly equal: the fuzzy comparison of QPointF would take a small change for none.
bool SamePoints(const QList<QPointF>& a, const QList<QPointF>& b) {
    return std::equal(
        a.begin(), a.end(), b.begin(), b.end(),
        [](const QPointF& p, const QPointF& q) { return p.x() == q.x() && p.y() == q.y(); });
}

// How an axis is ticked and labelled.
struct Ticks {
    QString format;
    QValueAxis::TickType type = QValueAxis::TicksDynamic;
    double anchor = 0;    // TicksDynamic: a tick here and every interval either side
    double interval = 0;  // TicksDynamic
    int count = 0;        // TicksFixed: this many ticks spread over the range
};

// What an axis is to show: its ticks over its range.
struct AxisPlan {
    QValueAxis* axis;
    Ticks ticks;
    double low;
    double high;

    bool TicksDiffer() const {
        if (axis->labelFormat() != ticks.format || axis->tickType() != ticks.type) return true;
        if (ticks.type == QValueAxis::TicksFixed) return axis->tickCount() != ticks.count;
        return axis->tickAnchor() != ticks.anchor || axis->tickInterval() != ticks.interval;
    }
    bool RangeDiffers() const { return axis->min() != low || axis->max() != high; }

    // Each setter has the axis laid out and every label set again, even with the value it has,
    // so only what differs is set.
    void SetTicks() const {
        if (axis->labelFormat() != ticks.format) axis->setLabelFormat(ticks.format);
        if (axis->tickType() != ticks.type) axis->setTickType(ticks.type);
        if (ticks.type == QValueAxis::TicksFixed) {
            if (axis->tickCount() != ticks.count) axis->setTickCount(ticks.count);
            return;
        }
        if (axis->tickAnchor() != ticks.anchor) axis->setTickAnchor(ticks.anchor);
        if (axis->tickInterval() != ticks.interval) axis->setTickInterval(ticks.interval);
    }
    void SetRange() const {
        if (RangeDiffers()) axis->setRange(low, high);
    }
    // At most one tick over the new range, whatever the axis showed before; false when the
    // range is too wide for an interval beyond it.
    bool SetOneTick() const {
        const double interval = 2 * (high - low);
        if (!std::isfinite(interval) || interval <= 0) return false;
        if (axis->tickType() != QValueAxis::TicksDynamic)
            axis->setTickType(QValueAxis::TicksDynamic);
        axis->setTickInterval(interval);
        return true;
    }
};

// A range setter lays its axis out at once, every label measured and set, and when the axis
// changed size the whole chart is laid out again then; a tick setter only asks for a layout
// before the next paint. So when the ticks change, that layout comes anyway: the ranges are set
// while the axes show at most one tick, and each label is laid out once, by that layout. A text
// pasted into the empty box would otherwise lay the row axis's labels out three times.
// Otherwise the ticks are set before the range, so that a range of a million rows or of the
// limits of a double is never laid out with the ticks of a small one. True when anything was set.
bool ApplyAxes(const std::initializer_list<AxisPlan> plans) {
    bool ticks = false;
    bool range = false;
    for (const AxisPlan& plan : plans) {
        ticks = ticks || plan.TicksDiffer();
        range = range || plan.RangeDiffers();
    }
    for (const AxisPlan& plan : plans) {
        if (!(ticks && range && plan.SetOneTick())) plan.SetTicks();
    }
    for (const AxisPlan& plan : plans) plan.SetRange();
    for (const AxisPlan& plan : plans) plan.SetTicks();
    return ticks || range;
}

}  // namespace

ChannelChart::ChannelChart(QWidget* parent)
    : QGroupBox(parent),
      chart_(new QChart),
      view_(new QChartView(chart_, this)),
      series_(new QLineSeries(chart_)),
      doubtfulPoints_(new QScatterSeries(chart_)),
      rowAxis_(new QValueAxis(chart_)),
      valueAxis_(new QValueAxis(chart_)) {
    view_->setGeometry(ToPixels(ChartRect));
    view_->setToolTip(tr("graphical value"));
    // A stop of the Tab order, so that its values can be copied by keyboard.
    view_->setFocusPolicy(Qt::StrongFocus);
    view_->viewport()->installEventFilter(this);
    view_->installEventFilter(this);
    createActions();
    view_->setAccessibleName(tr("Channel chart"));
    view_->setRenderHint(QPainter::Antialiasing);

    const QFont axisFont = LayoutFont(FontFace::SansSerif, 8.25);
    chart_->legend()->hide();
    chart_->setLocalizeNumbers(true);  // the same decimal mark as the readout
    chart_->setLocale(QLocale());
    chart_->setMargins(QMargins(4, 4, 4, 4));
    chart_->setBackgroundRoundness(0);
    // The theme fills the chart with a gradient from white to white, worked out pixel by pixel
    // on every redraw; plain white looks the same at a fraction of the cost.
    chart_->setBackgroundBrush(QColor(Qt::white));
    chart_->addSeries(series_);
    series_->setPointsVisible(true);  // a text with one frame still shows its value
    QPen pen(QColor(0x1F, 0x4E, 0x9A));
    pen.setWidthF(1.5);
    series_->setPen(pen);
    // Hollow: the red ring on the plot's white, around the line's own marker where it has one.
    chart_->addSeries(doubtfulPoints_);
    doubtfulPoints_->setObjectName(QStringLiteral("DoubtfulPoints"));
    doubtfulPoints_->setName(tr("doubtful"));
    doubtfulPoints_->setMarkerShape(QScatterSeries::MarkerShapeCircle);
    doubtfulPoints_->setMarkerSize(DoubtfulMarkerSize);
    doubtfulPoints_->setBrush(Qt::NoBrush);
    QPen ring(DoubtfulRed);
    ring.setWidthF(2);
    doubtfulPoints_->setPen(ring);

    rowAxis_->setTickType(QValueAxis::TicksDynamic);
    rowAxis_->setTickAnchor(0);
    rowAxis_->setLabelsFont(axisFont);
    rowAxis_->setTitleText(tr("frame"));
    rowAxis_->setTitleVisible(false);
    rowAxis_->setTitleFont(axisFont);
    valueAxis_->setLabelsFont(axisFont);
    chart_->addAxis(rowAxis_, Qt::AlignBottom);
    chart_->addAxis(valueAxis_, Qt::AlignLeft);
    for (QAbstractSeries* series :
         {static_cast<QAbstractSeries*>(series_), static_cast<QAbstractSeries*>(doubtfulPoints_)}) {
        series->attachAxis(rowAxis_);
        series->attachAxis(valueAxis_);
    }
    rowAxis_->setTickInterval(1);
    rowAxis_->setRange(0.5, 1.5);
    valueAxis_->setRange(0, 1);
    for (QValueAxis* axis : {rowAxis_, valueAxis_}) {
        axis->setLabelsVisible(false);
        axis->setGridLineVisible(false);
        // The theme's one-pixel lines, drawn as such (width 0): a line of width 1 is stroked
        // as an outline shape, even to find the area it covers, most of the cost of a redraw.
        QPen grid = axis->gridLinePen();
        grid.setWidth(0);
        axis->setGridLinePen(grid);
        QPen line = axis->linePen();
        line.setWidth(0);
        axis->setLinePen(line);
    }
}

void ChannelChart::Draw(const ChannelInfo& channel, const std::vector<double>& values,
                        const std::vector<int>& doubtfulRows) {
    const QString title = QString::fromStdString(ChannelTitle(channel));
    setTitle(title);
    series_->setName(title);
    channel_ = &channel;
    values_ = values;
    doubtfulRows_ = doubtfulRows;
    describe(title);
    // A frame may turn doubtful, or sure, with the same value: drawn whether the rows differ or
    // not.
    drawDoubtfulPoints();

    QList<QPointF> points;
    points.reserve(static_cast<qsizetype>(values.size()));
    for (std::size_t i = 0; i < values.size(); ++i)
        points.append(QPointF(static_cast<double>(i + 1), values[i]));
    // Most keystrokes change no frame. Redrawing the same rows costs a full chart repaint, so
    // the chart is left alone unless a row differs.
    if (SamePoints(points, series_->points())) return;
    // One call replaces every row, so no row of an earlier draw survives.
    series_->replace(points);

    const int rows = static_cast<int>(values.size());
    // A marker on every point while they are few, so that a single frame shows; beyond that the
    // line shows them and a hundred markers would double the cost of drawing.
    series_->setPointsVisible(rows <= MarkedRows);
    // With no frame of the charted kind the plot stays empty: no axis labels or grid that would
    // invent a scale, and no axis title, which the chart would squeeze to an ellipsis there.
    rowAxis_->setTitleVisible(rows > 0);
    for (QValueAxis* axis : {rowAxis_, valueAxis_}) {
        axesChanged_ = axesChanged_ || axis->labelsVisible() != (rows > 0);
        axis->setLabelsVisible(rows > 0);
        axis->setGridLineVisible(rows > 0);
    }
    if (rows == 0) return;
    const int step = LabelStep(rows);
    // The formats are set once labels show: Qt reads a format with a regular expression, whose
    // library the empty window need not load. "%d" prints nothing once numbers are localised.
    // Like the value axis, the row axis ends on a round number, its first label at or after the
    // last row, so that a frame more or less rarely moves it. Half a row of room either side
    // keeps the first and last markers whole.
    const int lastLabel = (rows + step - 1) / step * step;
    const AxisPlan rowPlan{
        rowAxis_,
        {QStringLiteral("%.0f"), QValueAxis::TicksDynamic, 0, static_cast<double>(step), 0},
        0.5,
        lastLabel + 0.5};
    const auto [min, max] = std::minmax_element(values.begin(), values.end());
    const AxisScale scale = NiceScale(*min, *max);
    AxisPlan valuePlan{valueAxis_, {}, scale.low, scale.high};
    if (scale.step > 0.0) {
        // A tick on every round step, labelled with as many decimals as the step needs; a little
        // room beyond the outer ticks keeps markers on the highest and lowest values whole.
        const int decimals =
            std::max(0, -static_cast<int>(std::floor(std::log10(scale.step) + 1e-9)));
        const double pad = (scale.high - scale.low) * 0.04;
        valuePlan.ticks = {QStringLiteral("%.%1f").arg(decimals), QValueAxis::TicksDynamic,
                           scale.low, scale.step, 0};
        valuePlan.low = scale.low - pad;
        valuePlan.high = scale.high + pad;
    } else {
        valuePlan.ticks = {QStringLiteral("%.3g"), QValueAxis::TicksFixed, 0, 0, 5};
    }
    // Typing in a frame line mostly leaves the axes as they were.
    axesChanged_ = ApplyAxes({rowPlan, valuePlan}) || axesChanged_;
    // The layout the axes asked for is done now, not when its event comes: the window's repaint,
    // asked for earlier by the edit that brought the rows, would draw the plot with the old axes
    // first, and again once they are laid out.
    chart_->layout()->activate();
}

void ChannelChart::drawDoubtfulPoints() {
    QList<QPointF> points;
    for (const int row : doubtfulRows_) {
        if (row >= 1 && row <= static_cast<int>(values_.size()))
            points.append(QPointF(row, values_[static_cast<std::size_t>(row - 1)]));
    }
    if (!SamePoints(points, doubtfulPoints_->points())) doubtfulPoints_->replace(points);
}

bool ChannelChart::IsDoubtful(int row) const {
    return std::binary_search(doubtfulRows_.begin(), doubtfulRows_.end(), row);
}

// What a screen reader says of the chart: "Batt Ch #4 [V], 30 frames, 2 doubtful, minimum
// 0.264 V (doubtful), maximum 4.110 V, last 4.080 V". A minimum or maximum is doubtful when every
// row holding it is: a doubtful dip that a good frame shares is a real value.
void ChannelChart::describe(const QString& title) {
    QString description = title;
    if (values_.empty()) {
        description += tr(", no frames");
    } else {
        const auto [min, max] = std::minmax_element(values_.begin(), values_.end());
        auto doubtfulValue = [this](double value) {
            if (doubtfulRows_.empty()) return false;
            for (std::size_t i = 0; i < values_.size(); ++i) {
                if (values_[i] == value && !IsDoubtful(static_cast<int>(i + 1))) return false;
            }
            return true;
        };
        auto shown = [this](double value, bool doubtful) {
            return ValueText(*channel_, value) + (doubtful ? tr(" (doubtful)") : QString());
        };
        description +=
            values_.size() == 1 ? tr(", 1 frame") : tr(", %1 frames").arg(values_.size());
        if (!doubtfulRows_.empty()) description += tr(", %1 doubtful").arg(doubtfulRows_.size());
        description +=
            tr(", minimum %1, maximum %2, last %3")
                .arg(shown(*min, doubtfulValue(*min)), shown(*max, doubtfulValue(*max)),
                     shown(values_.back(), IsDoubtful(static_cast<int>(values_.size()))));
    }
    if (view_->accessibleDescription() != description) view_->setAccessibleDescription(description);
}

void ChannelChart::createActions() {
    auto add = [this](const QString& text, void (ChannelChart::*signal)()) {
        auto* action = new QAction(text, this);
        connect(action, &QAction::triggered, this, signal);
        actions_.append(action);
        return action;
    };
    add(tr("Copy values"), &ChannelChart::copyValuesRequested)->setShortcut(QKeySequence::Copy);
    add(tr("Copy all frames"), &ChannelChart::copyAllFramesRequested);
    add(tr("Save all frames as CSV…"), &ChannelChart::saveAllFramesRequested);
}

void ChannelChart::showContextMenu(const QPoint& at) {
    QMenu menu(this);
    menu.addActions(actions_);
    menu.exec(at);
}

std::optional<int> ChannelChart::RowAt(const QPoint& viewPosition) const {
    if (values_.empty()) return std::nullopt;
    const QPointF inChart = chart_->mapFromScene(view_->mapToScene(viewPosition));
    const QPointF value = chart_->mapToValue(inChart, series_);
    const int row =
        std::clamp(static_cast<int>(std::lround(value.x())), 1, static_cast<int>(values_.size()));
    const QPointF point =
        chart_->mapToPosition(QPointF(row, values_[static_cast<std::size_t>(row - 1)]), series_);
    const QPointF distance = point - inChart;
    if (std::hypot(distance.x(), distance.y()) > PointReach) return std::nullopt;
    return row;
}

QString ChannelChart::RowTooltip(int row) const {
    QString text = tr("%1 frame %2: %3")
                       .arg(QString::fromUtf8(channel_->caption.data(),
                                              static_cast<qsizetype>(channel_->caption.size())))
                       .arg(row)
                       .arg(ValueText(*channel_, values_[static_cast<std::size_t>(row - 1)]));
    if (IsDoubtful(row)) {
        text += tr(", doubtful");
        const CopyModel::Doubt doubt =
            copy_ == nullptr ? CopyModel::Doubt()
                             : copy_->FrameDoubt(copy_->readings().FramePlace(channel_->kind, row),
                                                 ByteBit(*channel_));
        if (doubt.IsDoubtful()) text += QLatin1Char('\n') + doubt.reason;
    }
    // The input line it came from: "line 7: S2 8A 40 41 0C".
    if (copy_ != nullptr) text += QLatin1Char('\n') + copy_->FrameSource(channel_->kind, row);
    return text;
}

// The axes' lines (grid, ticks) are kept as pictures of themselves, drawn again only when they
// change: a keystroke that changes a frame redraws the plot, and antialiased lines across it
// cost more than all the rest. Qt makes these items as the axes need them, so after the axes
// changed new ones are looked for. A picture pays from its second paint on: the first paint
// after the change (a paste, most often) draws the lines as they are, and the one after keeps
// them.
void ChannelChart::cacheAxisPictures() {
    if (axesChanged_) {
        axesChanged_ = false;
        picturesDue_ = true;
        return;
    }
    if (!picturesDue_) return;
    picturesDue_ = false;
    for (QGraphicsItem* item : chart_->childItems()) cacheAxisPicture(item);
}

void ChannelChart::cacheAxisPicture(QGraphicsItem* item) {
    if (item == nullptr) return;
    auto* line = dynamic_cast<QGraphicsLineItem*>(item);
    if (line != nullptr && line->cacheMode() == QGraphicsItem::NoCache)
        line->setCacheMode(QGraphicsItem::DeviceCoordinateCache);
    for (QGraphicsItem* child : item->childItems()) cacheAxisPicture(child);
}

bool ChannelChart::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
        case QEvent::Paint:
            if (watched == view_->viewport()) cacheAxisPictures();
            break;
        case QEvent::ToolTip:
            if (watched == view_->viewport()) {
                const auto* help = static_cast<QHelpEvent*>(event);
                if (const std::optional<int> row = RowAt(help->pos())) {
                    QToolTip::showText(help->globalPos(), RowTooltip(*row), view_->viewport());
                    return true;
                }
            }
            break;
        case QEvent::MouseButtonPress:
            if (watched == view_->viewport()) {
                const auto* press = static_cast<QMouseEvent*>(event);
                if (press->button() != Qt::LeftButton) break;
                if (const std::optional<int> row = RowAt(press->position().toPoint())) {
                    emit rowClicked(*row);
                    return true;
                }
            }
            break;
        case QEvent::ContextMenu:
            showContextMenu(static_cast<QContextMenuEvent*>(event)->globalPos());
            return true;
        case QEvent::KeyPress: {
            const auto* key = static_cast<QKeyEvent*>(event);
            if (watched == view_ && key->key() == Qt::Key_F10 &&
                key->modifiers() == Qt::ShiftModifier) {
                showContextMenu(view_->mapToGlobal(view_->rect().center()));
                return true;
            }
            if (watched == view_ && key->matches(QKeySequence::Copy)) {
                emit copyValuesRequested();
                return true;
            }
            break;
        }
        default:
            break;
    }
    return QGroupBox::eventFilter(watched, event);
}

}  // namespace kestrin::ui
