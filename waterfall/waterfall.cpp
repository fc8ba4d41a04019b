/*
 * Folds the decoder's spectrum rows into picture lines of one byte a pixel, keeps only the last
 * kept seconds of lines and marks, and paints them into an RGB raster with scales and marks.
 * Add(rows) sums each row's per-pixel power into the open line; a row for a later line closes it
 * through Levels(), which turns the sums into colour-table levels above that line's median. Each
 * Add ends in Forget(), so lines, followed blocks and frame marks are dropped together from the
 * same start. Render() reads all of this without changing it, and Layout's conversions place every
 * mark on it.
 */
#include "waterfall/waterfall.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

namespace kestrin::waterfall {

namespace {

// The colour map, from the noise floor to the top of the range: black, a deep blue, teal, green,
// yellow. Lightness rises all the way, so the picture reads in grey too, and no mark's colour
// (red, light blue, white) is among them.
struct Stop {
    double at;
    Rgb colour;
};
constexpr Stop Stops[] = {
    {0.00, {0, 0, 0}},      {0.12, {28, 12, 70}},   {0.25, {52, 36, 128}},
    {0.38, {52, 78, 150}},  {0.50, {38, 118, 150}}, {0.62, {30, 152, 138}},
    {0.75, {62, 186, 104}}, {0.88, {160, 214, 56}}, {1.00, {250, 232, 40}},
};

// Interpolates between the two stops around each level. Level 128, for example, is at 0.502,
// between 0.50 and 0.62, so part is about 0.016 and the colour rounds to {38, 119, 150}.
std::array<Rgb, 256> MakeColourTable() {
    std::array<Rgb, 256> table{};
    for (std::size_t level = 0; level < table.size(); ++level) {
        const double at = static_cast<double>(level) / 255;
        // Starts at the second stop so that low is always a real stop; level 0 stays at k = 1 and
        // mixes with part 0, which gives black.
        std::size_t k = 1;
        while (k + 1 < std::size(Stops) && Stops[k].at < at) ++k;
        const Stop& low = Stops[k - 1];
        const Stop& high = Stops[k];
        const double part = std::clamp((at - low.at) / (high.at - low.at), 0.0, 1.0);
        // The difference b - a is taken in int, so a falling channel (blue from 150 to 138) does
        // not wrap.
        const auto mix = [&](std::uint8_t a, std::uint8_t b) {
            return static_cast<std::uint8_t>(std::lround(a + (b - a) * part));
        };
        table[level] = {mix(low.colour.r, high.colour.r), mix(low.colour.g, high.colour.g),
                        mix(low.colour.b, high.colour.b)};
    }
    return table;
}

// Built once, on first use, and shared by ColourOf and Render.
const std::array<Rgb, 256>& ColourTable() {
    static const std::array<Rgb, 256> table = MakeColourTable();
    return table;
}

// Digits and a colon in 5 x 7 pixels, a row per byte, the leftmost pixel in bit 4: enough for
// the scales' numbers without a font library.
constexpr int GlyphWidth = 5, GlyphHeight = 7;
constexpr std::uint8_t Glyphs[11][GlyphHeight] = {
    {0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E},  // 0
    {0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E},  // 1
    {0x0E, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1F},  // 2
    {0x1F, 0x02, 0x04, 0x02, 0x01, 0x11, 0x0E},  // 3
    {0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02},  // 4
    {0x1F, 0x10, 0x1E, 0x01, 0x01, 0x11, 0x0E},  // 5
    {0x06, 0x08, 0x10, 0x1E, 0x11, 0x11, 0x0E},  // 6
    {0x1F, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08},  // 7
    {0x0E, 0x11, 0x11, 0x0E, 0x11, 0x11, 0x0E},  // 8
    {0x0E, 0x11, 0x11, 0x0F, 0x01, 0x02, 0x0C},  // 9
    {0x00, 0x0C, 0x0C, 0x00, 0x0C, 0x0C, 0x00},  // :
};

// Each glyph is 5 pixels with one blank column between glyphs and none after the last: "1000" is 4
// * 6 - 1 = 23 pixels.
int TextWidth(const std::string& text) {
    return static_cast<int>(text.size()) * (GlyphWidth + 1) - 1;
}

constexpr int FrequencyTickHz = 100, FrequencyNumberHz = 500;
constexpr int TimeTickSeconds = 10, TimeNumberSeconds = 30;
// 10^-4.5, about 3.2e-5 of the strongest power.
const float CleanDepth = std::pow(10.0f, -45.0f / 10);  // the floor at most 45 dB below the top

// Draws into a raster, leaving out what falls outside it.
class Painter {
  public:
    explicit Painter(Raster& raster) : raster_(raster) {}

    // Every drawing call goes through here, so ticks and text near an edge are clipped pixel by
    // pixel, not refused whole.
    void Dot(int x, int y, Rgb colour) {
        const Layout& l = raster_.layout;
        if (x < 0 || y < 0 || x >= l.width || y >= l.height) return;
        std::uint8_t* pixel =
            &raster_.rgb[(static_cast<std::size_t>(y) * static_cast<std::size_t>(l.width) +
                          static_cast<std::size_t>(x)) *
                         3];
        pixel[0] = colour.r;
        pixel[1] = colour.g;
        pixel[2] = colour.b;
    }
    void Across(int x0, int x1, int y, Rgb colour) {
        for (int x = x0; x <= x1; ++x) Dot(x, y, colour);
    }
    void Down(int x, int y0, int y1, Rgb colour) {
        for (int y = y0; y <= y1; ++y) Dot(x, y, colour);
    }
    void Text(const std::string& text, int left, int top, Rgb colour) {
        for (std::size_t i = 0; i < text.size(); ++i) {
            const char c = text[i];
            // Any character other than a digit or colon draws nothing but still takes its glyph's
            // place.
            const int glyph = c == ':' ? 10 : c - '0';
            if (glyph < 0 || glyph > 10) continue;
            const int x0 = left + static_cast<int>(i) * (GlyphWidth + 1);
            for (int row = 0; row < GlyphHeight; ++row)
                for (int column = 0; column < GlyphWidth; ++column)
                    if (Glyphs[glyph][row] & (0x10 >> column)) Dot(x0 + column, top + row, colour);
        }
    }

  private:
    Raster& raster_;
};

// 65 gives "1:05" and 90 gives "1:30"; the seconds are padded to two digits, the minutes are not.
std::string MinutesAndSeconds(long long seconds) {
    std::string text = std::to_string(seconds / 60) + ":";
    if (seconds % 60 < 10) text += '0';
    return text + std::to_string(seconds % 60);
}

}  // namespace

Rgb ColourOf(std::uint8_t level) {
    return ColourTable()[level];
}

// At the default style 702 Hz is column 40 + floor(402 / 4) = 140, and HzAt(140) gives back 300 +
// 100.5 * 4 = 702 Hz.
int Layout::XOf(double hz) const {
    return plotLeft + static_cast<int>(std::floor((hz - lowHz) / hzPerPixel));
}

// With topSeconds 0, a moment at 10.3 s is row 14 + floor(41.2) = 55.
int Layout::YOf(double seconds) const {
    return plotTop + static_cast<int>(std::floor((seconds - topSeconds) / secondsPerLine));
}

double Layout::HzAt(int x) const {
    return lowHz + (x - plotLeft + 0.5) * hzPerPixel;
}

double Layout::SecondsAt(int y) const {
    return topSeconds + (y - plotTop + 0.5) * secondsPerLine;
}

// The same row-major, 3-bytes-a-pixel indexing as Painter::Dot, but without its bounds check.
Rgb Raster::At(int x, int y) const {
    const std::size_t at = (static_cast<std::size_t>(y) * static_cast<std::size_t>(layout.width) +
                            static_cast<std::size_t>(x)) *
                           3;
    return {rgb[at], rgb[at + 1], rgb[at + 2]};
}

// 2200 Hz at 4 Hz a pixel gives 550 columns; the floor of 1 keeps a plot even when the range
// rounds to nothing.
Waterfall::Waterfall(const Style& style, double keptSeconds)
    : style_(style),
      keptSeconds_(keptSeconds),
      plotWidth_(std::max(
          1, static_cast<int>(std::lround((style.highHz - style.lowHz) / style.hzPerPixel)))) {}

// With bins 8 Hz apart from 0 Hz, the pixel at 300-304 Hz covers no bin middle (from 38, to 37),
// so it takes the bin nearest 302 Hz, bin 38; with bins 2 Hz apart it covers bins 150 and 151.
void Waterfall::Map(const cwaudio::SpectrumRow& row) {
    // Each pixel shows the strongest of the bins whose middles it covers, or the nearest bin:
    // a tone between two pixels stays as bright as it is.
    binsFirstHz_ = row.firstHz;
    binsHz_ = row.binHz;
    binCount_ = row.power.size();
    binsOfPixel_.assign(static_cast<std::size_t>(plotWidth_), {0, 0});
    // With no bins or a bin spacing that is not positive, every pixel keeps the pair {0, 0}, and
    // Add's bounds check on row.power then draws nothing.
    if (binCount_ == 0 || !(binsHz_ > 0)) return;
    const double last = static_cast<double>(binCount_ - 1);
    const auto bin = [&](double hz) { return (hz - binsFirstHz_) / binsHz_; };
    for (int x = 0; x < plotWidth_; ++x) {
        const double low = style_.lowHz + x * style_.hzPerPixel;
        double from = std::ceil(bin(low)), to = std::ceil(bin(low + style_.hzPerPixel)) - 1;
        if (from > to) from = to = std::round(bin(low + style_.hzPerPixel / 2));
        from = std::clamp(from, 0.0, last);
        to = std::clamp(to, 0.0, last);
        binsOfPixel_[static_cast<std::size_t>(x)] = {static_cast<std::size_t>(from),
                                                     static_cast<std::size_t>(to)};
    }
}

void Waterfall::Add(std::span<const cwaudio::SpectrumRow> rows) {
    for (const cwaudio::SpectrumRow& row : rows) {
        // The mapping is rebuilt only when the decoder's bins change, not for every row.
        if (row.power.size() != binCount_ || row.firstHz != binsFirstHz_ || row.binHz != binsHz_)
            Map(row);
        const auto line = static_cast<long long>(std::floor(row.seconds / style_.secondsPerLine));
        if (openLine_ >= 0 && line < openLine_) continue;  // out of order: nothing to draw it on
        if (line > openLine_) {
            if (openLine_ >= 0) {
                Close();
                // Lines no spectrum falls in (a finer time scale than the spectra) show the one
                // before: each spectrum covers a quarter of a second, beyond its own line.
                while (openLine_ + 1 < line) {
                    // Close() has just pushed a line, so back() has one to copy.
                    lines_.push_back(lines_.back());
                    ++openLine_;
                }
            } else {
                firstLine_ = line;
            }
            openLine_ = line;
            openPower_.assign(static_cast<std::size_t>(plotWidth_), 0.0f);
            openRows_ = 0;
        }
        for (std::size_t x = 0; x < openPower_.size(); ++x) {
            const auto [from, to] = binsOfPixel_[x];
            float strongest = 0;
            for (std::size_t b = from; b <= to && b < row.power.size(); ++b)
                strongest = std::max(strongest, row.power[b]);
            openPower_[x] += strongest;
        }
        ++openRows_;
    }
    Forget();
}

std::vector<std::uint8_t> Waterfall::Levels() const {
    // A line with no rows yet is all noise floor, level 0.
    std::vector<std::uint8_t> levels(openPower_.size(), 0);
    if (openRows_ == 0 || openPower_.empty()) return levels;
    std::vector<float> sorted = openPower_;
    const auto middle = sorted.begin() + static_cast<std::ptrdiff_t>(sorted.size() / 2);
    // After nth_element every element from middle on is at least the median, so the strongest is
    // found in that half alone.
    std::nth_element(sorted.begin(), middle, sorted.end());
    const float strongest = *std::max_element(middle, sorted.end());
    // Audio with hardly any noise (a clean recording, a codec that drops what is faint) has its
    // floor far below anything heard: the floor is then taken that far below the strongest, so
    // that a tone's skirt does not fill the line. Digital silence stays black.
    const float floor =
        std::max({*middle, strongest * CleanDepth, std::numeric_limits<float>::min()});
    // 8.5 levels a dB at the default 30 dB: 10 dB above the floor is level 85, and 30 dB or more
    // is 255.
    const auto scale = static_cast<float>(255 / style_.rangeDb);
    for (std::size_t x = 0; x < levels.size(); ++x) {
        // The negated test also leaves a NaN power at level 0.
        if (!(openPower_[x] > floor)) continue;
        const float db = 10 * std::log10(openPower_[x] / floor);
        levels[x] = static_cast<std::uint8_t>(std::min(255.0f, std::round(db * scale)));
    }
    return levels;
}

void Waterfall::Close() {
    lines_.push_back(Levels());
}

void Waterfall::Forget() {
    // A waterfall that keeps everything, or has no line yet, drops nothing.
    if (keptSeconds_ == Everything || openLine_ < 0) return;
    // 120 s at 0.25 s a line keeps 480 lines, the open one among them, so lines_ holds at most
    // 479.
    const auto keptLines = static_cast<long long>(std::ceil(keptSeconds_ / style_.secondsPerLine));
    // The open line counts among those kept.
    while (!lines_.empty() && openLine_ - firstLine_ + 1 > keptLines) {
        lines_.pop_front();
        ++firstLine_;
    }
    // Marks ending before the first kept line are dropped; a block that starts earlier but ends
    // inside is kept.
    const double from = static_cast<double>(firstLine_) * style_.secondsPerLine;
    while (!followed_.empty() && followed_.front().endSeconds < from) followed_.pop_front();
    while (!frames_.empty() && frames_.front().endSeconds < from) frames_.pop_front();
}

void Waterfall::Add(std::span<const cwaudio::FollowedBlock> blocks) {
    followed_.insert(followed_.end(), blocks.begin(), blocks.end());
    Forget();
}

void Waterfall::Add(std::span<const cwaudio::Heard> heard) {
    for (const cwaudio::Heard& h : heard)
        if (h.kind == cwaudio::Heard::Kind::Frame) frames_.push_back({h.endSeconds, h.sure()});
    Forget();
}

std::size_t Waterfall::lines() const {
    // The open line counts once it has a row, so the picture's height grows with the first
    // spectrum of each line.
    return lines_.size() + (openRows_ > 0 ? 1 : 0);
}

std::size_t Waterfall::bytes() const {
    std::size_t marks = frames_.size() * sizeof(FrameMark);
    for (const cwaudio::FollowedBlock& block : followed_)
        marks += sizeof block + block.tracks.size() * sizeof(cwaudio::FollowedBlock::Signal);
    // One byte a pixel for each line, as Levels produces them.
    return lines() * static_cast<std::size_t>(plotWidth_) + marks;
}

Layout Waterfall::layout() const {
    Layout layout;
    layout.plotWidth = plotWidth_;
    layout.plotHeight = static_cast<int>(lines());
    // 40 + 550 + 14 = 604 pixels wide at the default style.
    layout.width = Layout::LeftMargin + layout.plotWidth + Layout::RightMargin;
    layout.height = Layout::TopMargin + layout.plotHeight;
    layout.lowHz = style_.lowHz;
    layout.hzPerPixel = style_.hzPerPixel;
    layout.topSeconds = static_cast<double>(firstLine_) * style_.secondsPerLine;
    layout.secondsPerLine = style_.secondsPerLine;
    return layout;
}

Raster Waterfall::Render() const {
    Raster raster;
    raster.layout = layout();
    const Layout& l = raster.layout;
    // The whole picture starts in the margin colour; the plot lines and marks are painted over it.
    raster.rgb.resize(static_cast<std::size_t>(l.width) * static_cast<std::size_t>(l.height) * 3);
    for (std::size_t i = 0; i < raster.rgb.size(); i += 3) {
        raster.rgb[i] = MarginColour.r;
        raster.rgb[i + 1] = MarginColour.g;
        raster.rgb[i + 2] = MarginColour.b;
    }
    const std::array<Rgb, 256>& colours = ColourTable();
    const auto paintLine = [&](const std::vector<std::uint8_t>& levels, int y) {
        std::uint8_t* out =
            &raster.rgb[(static_cast<std::size_t>(y) * static_cast<std::size_t>(l.width) +
                         static_cast<std::size_t>(l.plotLeft)) *
                        3];
        for (const std::uint8_t level : levels) {
            const Rgb c = colours[level];
            *out++ = c.r;
            *out++ = c.g;
            *out++ = c.b;
        }
    };
    int y = l.plotTop;
    for (const std::vector<std::uint8_t>& line : lines_) paintLine(line, y++);
    // The open line is painted from its sums so far, so the newest quarter second shows before it
    // closes.
    if (openRows_ > 0) paintLine(Levels(), y);

    Painter paint(raster);
    // Beside each signal heard, in the middle of its block: the trace itself stays in view.
    for (const cwaudio::FollowedBlock& block : followed_) {
        // A block whose middle row lies outside the plot gets no ticks at all.
        const int row = l.YOf((block.startSeconds + block.endSeconds) / 2);
        if (row < l.plotTop || row >= l.plotTop + l.plotHeight) continue;
        for (const cwaudio::FollowedBlock::Signal& signal : block.tracks) {
            if (!signal.present) continue;
            const Rgb colour = signal.beacon ? BeaconColour : OtherSignalColour;
            const int x = l.XOf(signal.toneHz);
            // For a tone at column 140 the ticks cover columns 132-137 and 143-148, leaving the
            // trace's own columns 138-142 clear.
            const int left = std::max(l.plotLeft, x - Layout::TickGap - Layout::TickLength);
            const int right =
                std::min(l.plotLeft + l.plotWidth - 1, x + Layout::TickGap + Layout::TickLength);
            paint.Across(left, x - Layout::TickGap, row, colour);
            paint.Across(x + Layout::TickGap, right, row, colour);
        }
    }
    for (const FrameMark& frame : frames_) {
        const int row = l.YOf(frame.endSeconds);
        if (row < l.plotTop || row >= l.plotTop + l.plotHeight) continue;
        const Rgb colour = frame.sure ? SureFrameColour : WeakFrameColour;
        // Two rows, the frame's end and the one above, unless that would reach into the top
        // margin.
        for (int r = std::max(l.plotTop, row - 1); r <= row; ++r)
            paint.Across(l.frameStripLeft(), l.frameStripLeft() + Layout::FrameStrip - 1, r,
                         colour);
    }

    // The frequency scale above the plot.
    for (auto hz = static_cast<int>(std::ceil(style_.lowHz / FrequencyTickHz)) * FrequencyTickHz;
         hz <= style_.highHz; hz += FrequencyTickHz) {
        // 2500 Hz falls at column 590, one past the plot, so its tick is drawn at its last column.
        const int x = std::min(l.XOf(hz), l.plotLeft + l.plotWidth - 1);
        // 300 Hz gets a short tick; 500, 1000 and on to 2500 get long ones and a number centred
        // above.
        const bool numbered = hz % FrequencyNumberHz == 0;
        paint.Down(x, l.plotTop - (numbered ? 4 : 2), l.plotTop - 1, ScaleColour);
        if (!numbered) continue;
        const std::string text = std::to_string(hz);
        paint.Text(text, x - TextWidth(text) / 2, 1, ScaleColour);
    }
    // The time scale left of it.
    const double bottom = l.topSeconds + l.plotHeight * l.secondsPerLine;
    for (auto seconds =
             static_cast<long long>(std::ceil(l.topSeconds / TimeTickSeconds)) * TimeTickSeconds;
         static_cast<double>(seconds) < bottom; seconds += TimeTickSeconds) {
        const int row = l.YOf(static_cast<double>(seconds));
        const bool numbered = seconds % TimeNumberSeconds == 0;
        paint.Across(l.plotLeft - (numbered ? 4 : 2), l.plotLeft - 1, row, ScaleColour);
        if (!numbered) continue;
        const std::string text = MinutesAndSeconds(seconds);
        // The number ends two pixels left of its tick and is centred on its row.
        paint.Text(text, l.plotLeft - 6 - TextWidth(text), row - GlyphHeight / 2, ScaleColour);
    }
    return raster;
}

}  // namespace kestrin::waterfall
