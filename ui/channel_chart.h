#pragma once
// The lower frame: one chosen channel plotted over every frame of its kind, row r under label r.
// Hovering a point tells its frame, value and input line; clicking it finds that line; the
// context menu (also the menu key, Shift+F10 and Ctrl+C) gets the values out. A value read from
// a doubtful byte has a hollow red marker of its own, at any number of rows.

#include <QGroupBox>
#include <optional>
#include <vector>

#include "core/channels.h"

class QAction;
class QGraphicsItem;
class QChart;
class QChartView;
class QLineSeries;
class QScatterSeries;
class QValueAxis;

namespace kestrin {
class CopyModel;
}

namespace kestrin::ui {

class ChannelChart : public QGroupBox {
    Q_OBJECT

  public:
    explicit ChannelChart(QWidget* parent = nullptr);

    // Captions the frame with the channel and replaces the rows with the values, in frame order;
    // `doubtfulRows`, in order, are the rows whose value was read from a doubtful byte.
    void Draw(const ChannelInfo& channel, const std::vector<double>& values,
              const std::vector<int>& doubtfulRows = {});

    // The copy the rows come from, whose lines the points' tooltips name.
    void setCopy(const CopyModel* copy) { copy_ = copy; }

    QChartView* view() const { return view_; }

  signals:
    void rowClicked(int row);
    void copyValuesRequested();
    void copyAllFramesRequested();
    void saveAllFramesRequested();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void createActions();
    void cacheAxisPictures();
    static void cacheAxisPicture(QGraphicsItem* item);
    void showContextMenu(const QPoint& at);
    // The row whose point lies within reach of a position in the view.
    std::optional<int> RowAt(const QPoint& viewPosition) const;
    QString RowTooltip(int row) const;
    bool IsDoubtful(int row) const;
    void drawDoubtfulPoints();
    void describe(const QString& title);

    QChart* chart_;
    QChartView* view_;  // owns chart_
    QLineSeries* series_;
    QScatterSeries* doubtfulPoints_;  // over the line, the same rows again
    QValueAxis* rowAxis_;
    QValueAxis* valueAxis_;
    QList<QAction*> actions_;
    const ChannelInfo* channel_ = nullptr;
    std::vector<double> values_;
    std::vector<int> doubtfulRows_;
    const CopyModel* copy_ = nullptr;
    bool axesChanged_ = true;   // the axes may have new lines or labels to keep as pictures
    bool picturesDue_ = false;  // painted once since the axes changed: keep their pictures now
};

}  // namespace kestrin::ui
