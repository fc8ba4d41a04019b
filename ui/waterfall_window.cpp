/*
 * Shows the waterfall of the sound card or of a decoded recording, and lets the operator pick the
 * beacon by mouse or keyboard. WaterfallWindow feeds spectra and heard frame lines into a
 * waterfall::Waterfall, then renders it into picture_ on a 250 ms timer only after something
 * changed. A recording's picture replaces the live one until Clear. WaterfallPanel scales picture_
 * to fit, maps panel points to picture pixels and back, draws the keyboard cursor, shows frame
 * lines as tooltips, and turns clicks and keys into PickAt. The panel reads the window's picture_,
 * frames_ and cursor_ directly, and every change ends in Update, which refreshes the accessible
 * description.
 */
#include "ui/waterfall_window.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QToolTip>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "pass/beacon_choice.h"
#include "pass/pass.h"
#include "pass/recording_copy.h"
#include "pass/sound_copy.h"
#include "ui/geometry.h"
#include "ui/main_window.h"

namespace kestrin::ui {
namespace {

// The window's size: the picture of two minutes at one picture pixel a screen pixel.
constexpr TwipsRect WindowRect{0, 0, 9060, 7410};
// Drawn at most this often: the spectra come 4 to 8 a second.
constexpr int RedrawMs = 250;
// A frame's mark is found within this many picture pixels of the pointer.
constexpr int FrameMarkReach = 3;

// The live waterfall, the one remade by Clear, and FullPicture all use this default style, so
// their sizes agree.
waterfall::Style ShownStyle() {
    return {};
}

// The picture of ShownSeconds, in picture pixels.
QSize FullPicture() {
    const waterfall::Style style = ShownStyle();
    // The width is both margins plus one pixel per hzPerPixel across lowHz to highHz, rounded. The
    // height is the top margin plus one line per secondsPerLine over ShownSeconds, truncated.
    // Example: a 2000 Hz span at 2 Hz a pixel gives 1000 plot pixels between the margins.
    const int width =
        waterfall::Layout::LeftMargin +
        static_cast<int>(std::lround((style.highHz - style.lowHz) / style.hzPerPixel)) +
        waterfall::Layout::RightMargin;
    const int height = waterfall::Layout::TopMargin +
                       static_cast<int>(WaterfallWindow::ShownSeconds / style.secondsPerLine);
    return {width, height};
}

}  // namespace

WaterfallWindow::WaterfallWindow(Pass& pass, QWidget* parent)
    : QWidget(parent, Qt::Window),
      pass_(pass),
      panel_(new WaterfallPanel(this)),
      waterfall_(ShownStyle(), ShownSeconds) {
    setObjectName(names::WaterfallWindow);
    panel_->setObjectName(names::WaterfallPanel);
    setWindowTitle(tr("Waterfall"));
    resize(ToPixels(WindowRect).size());
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(panel_);

    // listeningStarted empties the picture, so each start of listening begins a fresh waterfall.
    // pictured replaces the picture with a recording's picture, whatever was live.
    SoundCopy& sound = pass_.soundCard();
    connect(&sound, &SoundCopy::listeningStarted, this, &WaterfallWindow::Clear);
    connect(&pass_.recording(), &RecordingCopy::pictured, this, &WaterfallWindow::ShowRecording);
    connect(&sound, &SoundCopy::spectrum, this, &WaterfallWindow::Add);
    connect(&sound, &SoundCopy::heardLines, this, &WaterfallWindow::AddLines);
    connect(&sound, &SoundCopy::hearingChanged, this,
            [this](const audio::SoundListener::Hearing& hearing) {
                hearing_ = hearing;
                Update();
            });
    // A pick changes which signal the description calls the beacon.
    connect(&pass_, &Pass::statusChanged, this, &WaterfallWindow::Update);

    auto* redraw = new QTimer(this);
    redraw->setInterval(RedrawMs);
    connect(redraw, &QTimer::timeout, this, [this] {
        // Nothing is rendered while unchanged, hidden or showing a recording, since a live render
        // would replace the recording's picture. A change made while hidden keeps changed_ set, so
        // the first tick after showing renders it.
        if (!changed_ || !isVisible() || recording_) return;
        changed_ = false;
        const waterfall::Raster raster = waterfall_.Render();
        const waterfall::Layout& l = raster.layout;
        // A copy: the raster goes when this returns.
        picture_ = QImage(raster.rgb.data(), l.width, l.height, static_cast<qsizetype>(l.width) * 3,
                          QImage::Format_RGB888)
                       .copy();
        panel_->update();
    });
    redraw->start();
    // Sets the accessible description once before any signal arrives.
    Update();
}

// The spectrum is kept only while the window is shown. Destruction turns it off as hiding does, so
// a window destroyed while shown also stops it.
WaterfallWindow::~WaterfallWindow() {
    pass_.soundCard().KeepSpectrum(false);
}

void WaterfallWindow::showEvent(QShowEvent* event) {
    pass_.soundCard().KeepSpectrum(true);
    QWidget::showEvent(event);
}

void WaterfallWindow::hideEvent(QHideEvent* event) {
    pass_.soundCard().KeepSpectrum(false);
    QWidget::hideEvent(event);
}

void WaterfallWindow::closeEvent(QCloseEvent* event) {
    // Emitted for each close event this window receives, before the base handler runs.
    emit closedByOperator();
    QWidget::closeEvent(event);
}

waterfall::Layout WaterfallWindow::layout() const {
    // While a recording is shown, its layout governs every conversion between picture pixels,
    // tones and times. Otherwise the live waterfall's layout does.
    return recording_ ? *recording_ : waterfall_.layout();
}

void WaterfallWindow::ShowRecording(const waterfall::Raster& picture,
                                    const QVector<audio::HeardLine>& lines) {
    const waterfall::Layout& l = picture.layout;
    // A picture with no width or height is ignored, leaving the current view and marks as they
    // were.
    if (l.width <= 0 || l.height <= 0) return;
    recording_ = l;
    picture_ = QImage(picture.rgb.data(), l.width, l.height, static_cast<qsizetype>(l.width) * 3,
                      QImage::Format_RGB888)
                   .copy();
    frames_.clear();
    // Only frame lines become marks, replacing any live ones. cursor_ at -1 means no signal is
    // under the keyboard cursor.
    for (const audio::HeardLine& line : lines)
        if (line.frame) frames_.push_back({line.endSeconds, line.text});
    cursor_ = -1;
    Update();
}

void WaterfallWindow::Clear() {
    // Returns to the live view. The recording, the waterfall's history, the frame marks, the
    // newest followed block and the cursor all go. Setting changed_ lets the next tick render the
    // empty waterfall, because recording_ is now unset.
    recording_.reset();
    waterfall_ = waterfall::Waterfall(ShownStyle(), ShownSeconds);
    frames_.clear();
    newest_.reset();
    cursor_ = -1;
    picture_ = QImage();
    changed_ = true;
    Update();
}

void WaterfallWindow::Add(const audio::SoundListener::Spectrum& spectrum) {
    waterfall_.Add(std::span<const cwaudio::SpectrumRow>(spectrum.rows));
    waterfall_.Add(std::span<const cwaudio::FollowedBlock>(spectrum.followed));
    // The last followed block is kept for SignalTones, and rendering waits for the timer.
    if (!spectrum.followed.empty()) newest_ = spectrum.followed.back();
    changed_ = true;
}

void WaterfallWindow::AddLines(const QVector<audio::HeardLine>& lines) {
    std::vector<cwaudio::Heard> heard;
    for (const audio::HeardLine& line : lines) {
        // Lines that are not frames are dropped. A frame is given as an instant, with its start
        // equal to its end.
        if (!line.frame) continue;
        cwaudio::Heard frame;
        frame.kind = cwaudio::Heard::Kind::Frame;
        frame.endSeconds = line.endSeconds;
        frame.startSeconds = line.endSeconds;
        frame.confidence = line.confidence;
        frame.toneHz = line.toneHz;
        heard.push_back(frame);
        frames_.push_back({line.endSeconds, line.text});
    }
    // Frames older than ShownSeconds before the newest then leave frames_. Example: with
    // ShownSeconds 120, marks ending at 10, 50 and 140 keep 50 and 140, since 10 < 140 - 120.
    waterfall_.Add(std::span<const cwaudio::Heard>(heard));
    // The lines of frames no longer in the picture are let go with them.
    while (!frames_.empty() &&
           frames_.front().endSeconds < frames_.back().endSeconds - ShownSeconds)
        frames_.pop_front();
    changed_ = true;
}

std::vector<double> WaterfallWindow::SignalTones() const {
    // The tones come from the signals present in the newest followed block. When there are none,
    // the decoder's reported tone and its other signals are used instead. They are sorted
    // ascending, so cursor_ indexes them from low to high.
    std::vector<double> tones;
    if (newest_) {
        for (const cwaudio::FollowedBlock::Signal& signal : newest_->tracks)
            if (signal.present) tones.push_back(signal.toneHz);
    }
    if (tones.empty() && hearing_.signal) {
        tones.push_back(hearing_.toneHz);
        for (const audio::SoundListener::Hearing::Other& other : hearing_.others)
            tones.push_back(other.toneHz);
    }
    std::sort(tones.begin(), tones.end());
    return tones;
}

void WaterfallWindow::PickAt(double toneHz) {
    double picked = toneHz;
    for (const double tone : SignalTones()) {
        if (std::abs(tone - toneHz) <= BeaconChoice::SameSignalHz &&
            std::abs(tone - toneHz) < std::abs(picked - toneHz) + 1e-9)
            picked = tone;
    }
    pass_.PickBeacon(picked);
}

QString WaterfallWindow::Heard() const {
    if (!hearing_.signal) return tr("No signal heard");
    std::vector<double> tones{hearing_.toneHz};
    for (const audio::SoundListener::Hearing::Other& other : hearing_.others)
        tones.push_back(other.toneHz);
    // The beacon is the operator's pick, or the decoder's: the signal nearest its tone.
    const double beaconHz = pass_.beacon().toneHz().value_or(hearing_.toneHz);
    // min_element keeps the first of equally near tones, so a tie goes to the reported signal.
    const auto beacon = std::min_element(tones.begin(), tones.end(), [&](double a, double b) {
        return std::abs(a - beaconHz) < std::abs(b - beaconHz);
    });
    // The speed and level are known of the signal the decoder reports first.
    const auto details = [this](const QString& at, bool reported) {
        if (!reported) return at;
        if (hearing_.wordsPerMinute <= 0)
            return tr("%1, %2 dB").arg(at).arg(std::lround(hearing_.snrDb));
        return tr("%1, %2 wpm, %3 dB")
            .arg(at)
            .arg(std::lround(hearing_.wordsPerMinute))
            .arg(std::lround(hearing_.snrDb));
    };
    // The beacon is moved to the front and the others keep the decoder's order. Example: reported
    // 700 Hz, others 650 and 900 Hz, beacon pick 905 Hz. The result is "Beacon at 900 Hz; another
    // signal at 700 Hz, 22 wpm, -6 dB; another signal at 650 Hz".
    QStringList parts;
    for (auto tone = tones.begin(); tone != tones.end(); ++tone) {
        const long hz = std::lround(*tone);
        const bool reported = tone == tones.begin();
        if (tone == beacon) {
            parts.prepend(details(tr("Beacon at %1 Hz").arg(hz), reported));
        } else {
            parts.append(details(tr("another signal at %1 Hz").arg(hz), reported));
        }
    }
    return parts.join(QStringLiteral("; "));
}

void WaterfallWindow::Update() {
    QString description = Heard();
    const std::vector<double> tones = SignalTones();
    // The cursor part is added only while cursor_ indexes a current signal, because the list of
    // tones can shrink under it.
    if (cursor_ >= 0 && cursor_ < static_cast<int>(tones.size())) {
        description += tr(". Cursor on %1 Hz: Enter makes it the beacon")
                           .arg(std::lround(tones[static_cast<std::size_t>(cursor_)]));
    }
    panel_->setAccessibleDescription(description);
    panel_->update();
}

WaterfallPanel::WaterfallPanel(WaterfallWindow* window) : QWidget(window), window_(window) {
    setAccessibleName(tr("Waterfall"));
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    // Half the full picture is the smallest size allowed. The margin colour fills whatever part of
    // the panel the picture leaves bare.
    setMinimumSize(FullPicture() / 2);
    setAutoFillBackground(true);
    QPalette dark = palette();
    dark.setColor(QPalette::Window, QColor(waterfall::MarginColour.r, waterfall::MarginColour.g,
                                           waterfall::MarginColour.b));
    setPalette(dark);
}

double WaterfallPanel::scale() const {
    // Two minutes fill the panel; a longer recording is shown whole.
    QSize full = FullPicture();
    full.setHeight(std::max(full.height(), window_->picture_.height()));
    // The smaller ratio keeps the picture's aspect. Example: a 906 by 741 panel and a 1812 by 1482
    // picture give 0.5.
    return std::min(static_cast<double>(width()) / full.width(),
                    static_cast<double>(height()) / full.height());
}

std::optional<QPoint> WaterfallPanel::PictureAt(const QPoint& point) const {
    const QImage& picture = window_->picture_;
    const double s = scale();
    // Truncation maps a panel pixel to the picture pixel it falls in. Off the picture, or with no
    // picture, the result is nothing.
    const QPoint at(static_cast<int>(point.x() / s), static_cast<int>(point.y() / s));
    if (picture.isNull() || !picture.rect().contains(at)) return std::nullopt;
    return at;
}

QPoint WaterfallPanel::PanelAt(const QPoint& picture) const {
    const double s = scale();
    // This is the inverse of PictureAt, aimed at the centre of the picture pixel. With scale 2,
    // picture pixel 10 maps to panel pixel 21.
    return {static_cast<int>(std::lround((picture.x() + 0.5) * s)),
            static_cast<int>(std::lround((picture.y() + 0.5) * s))};
}

void WaterfallPanel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QImage& picture = window_->picture_;
    const double s = scale();
    if (!picture.isNull())
        painter.drawImage(QRectF(0, 0, picture.width() * s, picture.height() * s), picture);
    // The keyboard's cursor: a dashed line down the signal it is on, in the scale's colour on the
    // picture's own dark ground, whatever the palette.
    const std::vector<double> tones = window_->SignalTones();
    // The cursor line is drawn only with focus and a cursor on a current signal. It runs from the
    // plot's top to the panel's bottom.
    if (hasFocus() && window_->cursor_ >= 0 && window_->cursor_ < static_cast<int>(tones.size())) {
        const waterfall::Layout layout = window_->layout();
        const int x =
            PanelAt({layout.XOf(tones[static_cast<std::size_t>(window_->cursor_)]), 0}).x();
        painter.setPen(QPen(
            QColor(waterfall::ScaleColour.r, waterfall::ScaleColour.g, waterfall::ScaleColour.b), 1,
            Qt::DashLine));
        painter.drawLine(x, PanelAt({0, layout.plotTop}).y(), x, height());
    }
}

void WaterfallPanel::mousePressEvent(QMouseEvent* event) {
    const std::optional<QPoint> at = PictureAt(event->position().toPoint());
    // Other buttons and points off the picture go to QWidget. Clicks on the picture's margins are
    // swallowed without a pick.
    if (event->button() != Qt::LeftButton || !at) return QWidget::mousePressEvent(event);
    const waterfall::Layout layout = window_->layout();
    if (at->x() < layout.plotLeft || at->x() >= layout.plotLeft + layout.plotWidth) return;
    window_->PickAt(layout.HzAt(at->x()));
}

// Over a frame's mark, its line.
void WaterfallPanel::mouseMoveEvent(QMouseEvent* event) {
    const std::optional<QPoint> at = PictureAt(event->position().toPoint());
    const waterfall::Layout layout = window_->layout();
    QString line;
    // The frame strip is widened by one pixel on each side. The nearest mark within FrameMarkReach
    // picture pixels wins, and on a tie the earlier mark in frames_ is kept.
    if (at && at->x() >= layout.frameStripLeft() - 1 &&
        at->x() < layout.frameStripLeft() + waterfall::Layout::FrameStrip + 1) {
        int nearest = FrameMarkReach + 1;
        for (const WaterfallWindow::FrameLine& frame : window_->frames_) {
            const int distance = std::abs(layout.YOf(frame.endSeconds) - at->y());
            if (distance < nearest) {
                nearest = distance;
                line = frame.text;
            }
        }
    }
    if (line.isEmpty()) {
        // With no mark in reach, the tooltip is hidden on every move.
        QToolTip::hideText();
    } else {
        QToolTip::showText(event->globalPosition().toPoint(), line, this);
    }
    QWidget::mouseMoveEvent(event);
}

void WaterfallPanel::keyPressEvent(QKeyEvent* event) {
    const int count = static_cast<int>(window_->SignalTones().size());
    int& cursor = window_->cursor_;
    switch (event->key()) {
        case Qt::Key_Left:
        case Qt::Key_Right:
            if (count == 0) break;
            // The first Left or Right puts the cursor on the lowest tone. Later presses step one
            // tone and stop at either end, and a cursor left past a list that shrank is clamped
            // back in.
            cursor = cursor < 0 ? 0
                                : std::clamp(cursor + (event->key() == Qt::Key_Left ? -1 : 1), 0,
                                             count - 1);
            window_->Update();
            return;
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Space:
            // Return, Enter or Space picks the signal under the cursor. Without a valid cursor,
            // the key goes on to QWidget.
            if (cursor >= 0 && cursor < count) {
                window_->PickAt(window_->SignalTones()[static_cast<std::size_t>(cursor)]);
                return;
            }
            break;
        default:
            break;
    }
    QWidget::keyPressEvent(event);
}

}  // namespace kestrin::ui
