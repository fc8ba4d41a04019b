#pragma once
// The waterfall: what the audio decoder heard, as a picture. Plain C++ with no user-interface
// library, so that the command-line decoder writes the same picture the window shows.
//
// 300-2500 Hz across, time down: the oldest line at the top, the newest at the bottom, so that
// the picture reads in the direction the copy beside it grows, and a recording's picture starts
// where a page does. Each line is the decoder's spectra of a quarter of a second, in dB above
// that line's own noise floor (its median), which is black: the picture stays readable as the
// receiver's gain or the noise changes through a pass. A fixed range above the floor runs through
// a perceptual colour map, from black through blue and green to yellow, whose lightness only
// rises, so that a stronger signal is always lighter, in colour or grey. The scales and marks
// stand on a dark margin of the picture's own, so that it reads the same in a light or a dark
// palette.
//
// Marks: beside each signal the decoder follows, at its tone, a short tick either side (the
// beacon's red, the others' light blue), leaving the trace itself in view; each frame's end on a
// strip right of the picture (a sure frame white, a weak one grey); a frequency scale above
// (a tick every 100 Hz, numbered every 500 Hz) and a time scale left (a tick every 10 seconds,
// numbered in minutes and seconds every 30).
#include <cstddef>
#include <cstdint>
#include <deque>
#include <limits>
#include <span>
#include <vector>

#include "cwaudio/decoder.h"

namespace kestrin::waterfall {

struct Style {
    double lowHz = 300;
    double highHz = 2500;
    double hzPerPixel = 4;  // 550 pixels across: about the decoder's bin
    // 4 lines a second: the spectra come 4 to 8 a second, each of a quarter of a second; two
    // minutes are 480 lines.
    double secondsPerLine = 0.25;
    double rangeDb = 30;  // from the noise floor (black) to the top of the colour map
};

// An 8-bit RGB colour.
struct Rgb {
    std::uint8_t r = 0, g = 0, b = 0;
    bool operator==(const Rgb&) const = default;
};

// The colours of the marks and the margin.
inline constexpr Rgb BeaconColour{255, 72, 56};
inline constexpr Rgb OtherSignalColour{110, 200, 255};
inline constexpr Rgb SureFrameColour{255, 255, 255};
inline constexpr Rgb WeakFrameColour{140, 140, 140};
inline constexpr Rgb MarginColour{24, 24, 28};
inline constexpr Rgb ScaleColour{200, 200, 200};

// The colour of a level from 0 (the noise floor) to 255 (the top of the range).
Rgb ColourOf(std::uint8_t level);

// Where things are in a picture: the plot, and the time and frequency at each of its pixels.
struct Layout {
    static constexpr int LeftMargin = 40;   // the time scale
    static constexpr int TopMargin = 14;    // the frequency scale
    static constexpr int RightMargin = 14;  // the frames' strip
    static constexpr int FrameStrip = 10;   // its width, beside the plot
    // A signal's ticks, either side of its tone: how far from it they start, and how long.
    static constexpr int TickGap = 3, TickLength = 5;

    int width = 0, height = 0;  // the whole picture
    int plotLeft = LeftMargin, plotTop = TopMargin, plotWidth = 0, plotHeight = 0;
    double lowHz = 300, hzPerPixel = 4;
    double topSeconds = 0;  // the start of the top line
    double secondsPerLine = 0.25;

    // The column of a frequency and the row of a moment, in the whole picture; they may lie
    // outside the plot.
    int XOf(double hz) const;
    int YOf(double seconds) const;
    // What the pixel's middle stands for.
    double HzAt(int x) const;
    double SecondsAt(int y) const;
    // The frames' strip: from this column, FrameStrip wide.
    int frameStripLeft() const { return plotLeft + plotWidth + 2; }
};

struct Raster {
    Layout layout;
    std::vector<std::uint8_t> rgb;  // row after row, 3 bytes a pixel, no padding

    Rgb At(int x, int y) const;
};

// Gathers what the decoder hands out and draws it. Spectra are folded into lines as they come,
// so what is kept is one byte a pixel: 550 bytes a line, 7.9 MB an hour at the default style;
// a view of the last minutes keeps only those.
class Waterfall {
  public:
    static constexpr double Everything = std::numeric_limits<double>::infinity();

    // Keeps the last `keptSeconds` of audio (everything, for a recording's picture).
    explicit Waterfall(const Style& style = {}, double keptSeconds = Everything);

    // In the order of the audio, as the decoder hands them out.
    void Add(std::span<const cwaudio::SpectrumRow> rows);
    void Add(std::span<const cwaudio::FollowedBlock> blocks);
    // The frames among what was heard; plain text is left out.
    void Add(std::span<const cwaudio::Heard> heard);

    // The picture of everything kept, from the first line kept to the last spectrum added.
    Raster Render() const;
    // The layout Render() would give.
    Layout layout() const;

    // Lines kept, and their bytes with the marks'.
    std::size_t lines() const;
    std::size_t bytes() const;

  private:
    struct FrameMark {
        double endSeconds = 0;
        bool sure = false;
    };
    void Map(const cwaudio::SpectrumRow& row);
    std::vector<std::uint8_t> Levels() const;  // of the open line
    void Close();
    void Forget();

    Style style_;
    double keptSeconds_;
    int plotWidth_;
    // Per pixel, the range of bins whose power it shows (the strongest of them), for the bins of
    // `binsFirstHz_` and `binsHz_`.
    std::vector<std::pair<std::size_t, std::size_t>> binsOfPixel_;
    float binsFirstHz_ = 0, binsHz_ = 0;
    std::size_t binCount_ = 0;
    std::deque<std::vector<std::uint8_t>> lines_;  // levels per pixel, from line firstLine_
    long long firstLine_ = 0;
    // The line being gathered: its number and power summed per pixel over its rows.
    long long openLine_ = -1;
    std::vector<float> openPower_;
    int openRows_ = 0;
    std::deque<cwaudio::FollowedBlock> followed_;
    std::deque<FrameMark> frames_;
};

}  // namespace kestrin::waterfall
