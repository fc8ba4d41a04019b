#pragma once
// The lower frame: one chosen channel plotted over every frame of its kind, row r under label r.

#include <QGroupBox>
#include <vector>

class QChart;
class QChartView;
class QLineSeries;
class QValueAxis;

namespace kestrin::ui {

class ChannelChart : public QGroupBox {
    Q_OBJECT

  public:
    explicit ChannelChart(QWidget* parent = nullptr);

    // Captions the frame and replaces the rows with the values, in frame order.
    void Draw(const QString& title, const std::vector<double>& values);

    QChartView* view() const { return view_; }

  private:
    QChart* chart_;
    QChartView* view_;  // owns chart_
    QLineSeries* series_;
    QValueAxis* rowAxis_;
    QValueAxis* valueAxis_;
};

}  // namespace kestrin::ui
