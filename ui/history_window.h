#pragma once
// The satellite's health across passes: one channel of every archived frame over a span of time,
// read from the history archive (archive/archive.h) through the calibration table as it stands,
// so that a better table recalculates the whole history.
//
// One point per frame while a span holds few; beyond ManyFrames, one point per pass at its mean,
// with its lowest and highest value on lines of their own, so that a year is drawn as quickly as
// a day. A value read from a doubtful byte is ringed in red as in the main chart; a pass whose
// every value was doubtful is. A second channel may be drawn on an axis of its own on the right.
// What is drawn is what Copy and Save as CSV give. A span dragged across the chart is read again
// as a span of its own, one point per frame when it holds few; a point clicked opens its pass's
// kept copy in the main window.

#include <QDateTime>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

#include "archive/archive.h"
#include "core/conversion_table.h"

class QChart;
class QChartView;
class QComboBox;
class QDateTimeAxis;
class QLabel;
class QLineSeries;
class QPushButton;
class QScatterSeries;
class QValueAxis;

namespace kestrin::ui {

enum class HistorySpan { LastPass, Day, Week, Month, All };

// What the window needs from outside; the tests stand in for the questions.
struct HistorySetup {
    QString archiveFile;
    const ConversionRows* table = nullptr;  // the program's, read each time the chart is drawn
    std::function<QDateTime()> now = [] { return QDateTime::currentDateTimeUtc(); };
    HistorySpan span = HistorySpan::Month;                        // the span shown first
    archive::Satellite satellite = archive::Satellite::Kestrin2;  // the satellite shown first
    // Where to save the CSV; empty: cancelled.
    std::function<QString(QWidget*, const QString& suggested)> chooseSavePath;
    // Before which UTC time passes are to be deleted; nothing: cancelled.
    std::function<std::optional<QDateTime>(QWidget*, const QDateTime& suggested)> askBefore;
    // The operator's yes to a question; false: no.
    std::function<bool(QWidget*, const QString& text)> confirm;
    std::function<void(QWidget*, const QString& text)> warn;
};

// One point drawn: a frame's value, or a pass's mean with its lowest and highest.
struct HistoryPoint {
    QDateTime time;  // UTC: the frame's received time, or the pass's first frame
    double value = 0;
    double low = 0;
    double high = 0;
    bool doubtful = false;
    long long frames = 1;
    archive::PassId pass = 0;
};

class HistoryWindow : public QWidget {
    Q_OBJECT

  public:
    // Points up to this many are drawn one per frame; more, one per pass.
    static constexpr std::size_t ManyFrames = 2000;

    explicit HistoryWindow(HistorySetup setup, QWidget* parent = nullptr);

    // Reads the archive again and draws the chosen channels over the chosen span.
    void Reload();
    void Choose(archive::Satellite satellite, int channel, HistorySpan span, int secondChannel = 0);

    // What is drawn: the first channel's points, and the second's (empty for none).
    const std::vector<HistoryPoint>& points() const { return points_; }
    const std::vector<HistoryPoint>& secondPoints() const { return secondPoints_; }
    bool perPass() const { return perPass_; }
    // The CSV of what is drawn, as Copy and Save as CSV give it.
    QString Csv() const;

    void DeletePassesBefore();
    // The span from `from` to `to` in place of the chosen one, until another is chosen.
    void ShowSpan(const QDateTime& from, const QDateTime& to);
    // The pass of the point drawn nearest this time: its kept copy asked to be opened, or why
    // it cannot be.
    void OpenPassAt(const QDateTime& time);

  signals:
    // The kept copy of a pass clicked on the chart, to open in the main window.
    void openKeptCopy(const QString& path);

  private:
    std::vector<HistoryPoint> read(const archive::Archive& archive, int channel,
                                   archive::UtcTime from, archive::UtcTime to,
                                   std::optional<archive::PassId> onlyPass);
    void draw();
    void saveCsv();

    HistorySetup setup_;
    QComboBox* satellite_;
    QComboBox* channel_;
    QComboBox* second_;
    QComboBox* span_;
    QPushButton* copy_;
    QPushButton* save_;
    QPushButton* delete_;
    QLabel* summary_;
    QChartView* view_;
    QChart* chart_;
    QDateTimeAxis* timeAxis_;
    QValueAxis* valueAxis_;
    QValueAxis* secondAxis_;
    QLineSeries* series_;
    QLineSeries* lows_;
    QLineSeries* highs_;
    QScatterSeries* doubtful_;
    QLineSeries* secondSeries_;
    std::vector<HistoryPoint> points_;
    std::vector<HistoryPoint> secondPoints_;
    bool perPass_ = false;
    bool choosing_ = false;
    bool drawing_ = true;  // the axes' ranges set here (being made, or draw()), not dragged
    std::optional<std::pair<QDateTime, QDateTime>> dragged_;
};

}  // namespace kestrin::ui
