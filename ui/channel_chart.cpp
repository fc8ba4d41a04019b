#include "ui/channel_chart.h"

#include <QChart>
#include <QChartView>
#include <QLineSeries>
#include <QLocale>
#include <QValueAxis>
#include <algorithm>
#include <cmath>

#include "ui/fonts.h"
#include "ui/geometry.h"

namespace kestrin::ui {
namespace {

constexpr TwipsRect ChartRect{120, 240, 9495, 4095};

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

}  // namespace

ChannelChart::ChannelChart(QWidget* parent)
    : QGroupBox(parent),
      chart_(new QChart),
      view_(new QChartView(chart_, this)),
      series_(new QLineSeries(chart_)),
      rowAxis_(new QValueAxis(chart_)),
      valueAxis_(new QValueAxis(chart_)) {
    view_->setGeometry(ToPixels(ChartRect));
    view_->setToolTip(tr("graphical value"));
    view_->setAccessibleName(tr("Channel chart"));
    view_->setRenderHint(QPainter::Antialiasing);

    const QFont axisFont = LayoutFont(FontFace::SansSerif, 8.25);
    chart_->legend()->hide();
    chart_->setLocalizeNumbers(true);  // the same decimal mark as the readout
    chart_->setLocale(QLocale());
    chart_->setMargins(QMargins(4, 4, 4, 4));
    chart_->setBackgroundRoundness(0);
    chart_->addSeries(series_);
    series_->setPointsVisible(true);  // a text with one frame still shows its value
    QPen pen(QColor(0x1F, 0x4E, 0x9A));
    pen.setWidthF(1.5);
    series_->setPen(pen);

    rowAxis_->setLabelFormat("%.0f");  // "%d" prints nothing once numbers are localised
    rowAxis_->setTickType(QValueAxis::TicksDynamic);
    rowAxis_->setTickAnchor(0);
    rowAxis_->setLabelsFont(axisFont);
    rowAxis_->setTitleText(tr("frame"));
    rowAxis_->setTitleFont(axisFont);
    valueAxis_->setLabelsFont(axisFont);
    chart_->addAxis(rowAxis_, Qt::AlignBottom);
    chart_->addAxis(valueAxis_, Qt::AlignLeft);
    series_->attachAxis(rowAxis_);
    series_->attachAxis(valueAxis_);
    rowAxis_->setTickInterval(1);
    rowAxis_->setRange(0.5, 1.5);
    valueAxis_->setRange(0, 1);
    for (QValueAxis* axis : {rowAxis_, valueAxis_}) {
        axis->setLabelsVisible(false);
        axis->setGridLineVisible(false);
    }
}

void ChannelChart::Draw(const QString& title, const std::vector<double>& values) {
    setTitle(title);
    series_->setName(title);
    const QString description =
        tr("%1, %n frame(s)", nullptr, static_cast<int>(values.size())).arg(title);
    if (view_->accessibleDescription() != description) view_->setAccessibleDescription(description);

    QList<QPointF> points;
    points.reserve(static_cast<qsizetype>(values.size()));
    for (std::size_t i = 0; i < values.size(); ++i)
        points.append(QPointF(static_cast<double>(i + 1), values[i]));
    // Most keystrokes change no frame. Redrawing the same rows costs a full chart repaint, so
    // the chart is left alone unless a row differs.
    const QList<QPointF> current = series_->points();
    const bool same = std::equal(
        points.begin(), points.end(), current.begin(), current.end(),
        [](const QPointF& a, const QPointF& b) { return a.x() == b.x() && a.y() == b.y(); });
    if (same) return;
    // One call replaces every row, so no row of an earlier draw survives.
    series_->replace(points);

    const int rows = static_cast<int>(values.size());
    // With no frame of the charted kind the plot stays empty: no axis labels or grid that would
    // invent a scale.
    for (QValueAxis* axis : {rowAxis_, valueAxis_}) {
        axis->setLabelsVisible(rows > 0);
        axis->setGridLineVisible(rows > 0);
    }
    if (rows == 0) return;
    rowAxis_->setTickInterval(LabelStep(rows));
    // Half a row of room either side keeps the first and last markers whole.
    rowAxis_->setRange(0.5, rows + 0.5);
    const auto [min, max] = std::minmax_element(values.begin(), values.end());
    const AxisScale scale = NiceScale(*min, *max);
    if (scale.step > 0.0) {
        // A tick on every round step, labelled with as many decimals as the step needs; a little
        // room beyond the outer ticks keeps markers on the highest and lowest values whole.
        const int decimals =
            std::max(0, -static_cast<int>(std::floor(std::log10(scale.step) + 1e-9)));
        const double pad = (scale.high - scale.low) * 0.04;
        valueAxis_->setLabelFormat(QStringLiteral("%.%1f").arg(decimals));
        valueAxis_->setTickType(QValueAxis::TicksDynamic);
        valueAxis_->setTickAnchor(scale.low);
        valueAxis_->setTickInterval(scale.step);
        valueAxis_->setRange(scale.low - pad, scale.high + pad);
    } else {
        valueAxis_->setLabelFormat(QStringLiteral("%.3g"));
        valueAxis_->setTickType(QValueAxis::TicksFixed);
        valueAxis_->setTickCount(5);
        valueAxis_->setRange(scale.low, scale.high);
    }
}

}  // namespace kestrin::ui
