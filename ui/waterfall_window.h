#pragma once
// The waterfall window: what the sound card hears, as a picture, in a window of its own beside
// the main window, as Info is. 300-2500 Hz across and the last two minutes down, drawn by the
// waterfall renderer (waterfall/) from the spectra the decoder computes anyway, with each signal
// the decoder follows marked at its tone and each frame at its end.
//
// The operator picks the beacon here: a click on a signal, or on empty passband, makes the
// signal at that tone the beacon whose frames go to the satellite team (Pass::PickBeacon). By
// keyboard, the arrow keys move a cursor across the signals followed and Enter picks the one
// under it. What is heard is told in the panel's accessible description.
//
// The decoder keeps its spectra only while this window is shown.

#include <QImage>
#include <QWidget>
#include <deque>
#include <optional>
#include <vector>

#include "audio/sound_listener.h"
#include "waterfall/waterfall.h"

namespace kestrin {
class Pass;
}

namespace kestrin::ui {

class WaterfallPanel;

class WaterfallWindow : public QWidget {
    Q_OBJECT

  public:
    // Seconds of audio shown, down the picture.
    static constexpr double ShownSeconds = 120;

    explicit WaterfallWindow(Pass& pass, QWidget* parent = nullptr);
    ~WaterfallWindow() override;

    WaterfallPanel* panel() const { return panel_; }
    // The picture as last drawn, in its own pixels, and where things are in it.
    const QImage& picture() const { return picture_; }
    waterfall::Layout layout() const;
    // "Beacon at 702 Hz, 22 wpm, -6 dB; another signal at 915 Hz", or that nothing is heard.
    QString Heard() const;

  signals:
    // The operator closed the window (not the program ending).
    void closedByOperator();

  protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

  private:
    friend class WaterfallPanel;

    // Listening started again: the audio's times start again, and so does the picture.
    void Clear();
    void Add(const audio::SoundListener::Spectrum& spectrum);
    void AddLines(const QVector<audio::HeardLine>& lines);
    // A recording decoded: its whole picture, until listening starts again.
    void ShowRecording(const waterfall::Raster& picture, const QVector<audio::HeardLine>& lines);
    void Update();

    // The signals followed in the newest block, by tone.
    std::vector<double> SignalTones() const;
    // Picks the signal nearest this tone, or the tone itself when none is near.
    void PickAt(double toneHz);

    Pass& pass_;
    WaterfallPanel* panel_;
    waterfall::Waterfall waterfall_;
    QImage picture_;
    std::optional<waterfall::Layout> recording_;  // the recording's picture is shown
    bool changed_ = false;
    std::optional<cwaudio::FollowedBlock> newest_;
    audio::SoundListener::Hearing hearing_;
    struct FrameLine {
        double endSeconds = 0;
        QString text;
    };
    std::deque<FrameLine> frames_;
    int cursor_ = -1;  // the keyboard's signal, an index into SignalTones(); -1: none yet
};

// The picture; clicks, hovering and keys on it.
class WaterfallPanel : public QWidget {
    Q_OBJECT

  public:
    explicit WaterfallPanel(WaterfallWindow* window);

    // Where a point of the panel falls in the picture; nothing outside it.
    std::optional<QPoint> PictureAt(const QPoint& point) const;
    // The panel's point of a point of the picture.
    QPoint PanelAt(const QPoint& picture) const;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    double scale() const;

    WaterfallWindow* window_;
};

}  // namespace kestrin::ui
