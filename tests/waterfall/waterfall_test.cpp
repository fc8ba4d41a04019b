// The waterfall's picture: levels above each line's floor through the colour map, marks where
// the signals and frames are, the time kept, and the PNG file's bytes.
#include "waterfall/waterfall.h"

#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "waterfall/png.h"

namespace kestrin::waterfall {
namespace {

using cwaudio::FollowedBlock;
using cwaudio::Heard;
using cwaudio::SpectrumRow;

// The decoder's bins at 8 kHz.
constexpr float FirstHz = 300.78125f, BinHz = 3.90625f;
// The 564 bins run from 300.78125 Hz to 300.78125 + 563 × 3.90625 = 2500 Hz, so the last bin lands
// on the band's top edge.
constexpr std::size_t Bins = 564;
constexpr double RowSeconds = 0.128;

// Rows of flat noise power 1 from `from` to `to` seconds, each with the tones given 30 dB above.
std::vector<SpectrumRow> Rows(double from, double to, std::vector<double> tonesHz = {},
                              float floor = 1) {
    std::vector<SpectrumRow> rows;
    // Each row sits at the middle of its 0.128 s span, starting at from + 0.064. Rows stop before
    // `to`, so Rows(0, 60) gives about 469 rows.
    for (double seconds = from + RowSeconds / 2; seconds < to; seconds += RowSeconds) {
        SpectrumRow row{seconds, FirstHz, BinHz, std::vector<float>(Bins, floor)};
        for (const double hz : tonesHz)
            row.power[static_cast<std::size_t>(std::lround((hz - FirstHz) / BinHz))] = 1000;
        rows.push_back(std::move(row));
    }
    return rows;
}

// Each block spans exactly one second from `start`, so consecutive blocks meet end to start.
FollowedBlock Block(double start, std::vector<FollowedBlock::Signal> tracks) {
    return {start, start + 1, std::move(tracks)};
}

// The frame starts 9 s before its end, and the waterfall marks it at its end. The tests use a
// confidence of 6 for a sure frame and 1 for a weak one.
Heard Frame(double endSeconds, double confidence) {
    Heard heard;
    heard.kind = Heard::Kind::Frame;
    heard.text = "S1 5A 8C 8B 8D";
    heard.startSeconds = endSeconds - 9;
    heard.endSeconds = endSeconds;
    heard.confidence = confidence;
    return heard;
}

TEST(WaterfallPicture, MarksLandOnTheirToneAndTime) {
    Waterfall waterfall;
    // One minute of rows with a 30 dB tone at 1234 Hz, used to check the colour map's top and
    // floor.
    waterfall.Add(Rows(0, 60, {1234}));
    std::vector<FollowedBlock> blocks;
    // One block a second, each holding a beacon at 700 Hz, another signal at 1500 Hz and a signal
    // at 2000 Hz that is not present.
    for (int second = 0; second < 60; ++second)
        blocks.push_back(Block(
            second,
            {{700, true, true, true}, {1500, true, false, false}, {2000, false, false, false}}));
    waterfall.Add(blocks);
    Heard word;
    word.text = "VVV";
    word.endSeconds = 30;
    // The plain word keeps its kind unset and ends at 30 s; only frames should be marked in the
    // strip.
    waterfall.Add(std::vector<Heard>{Frame(20.3, 6), Frame(40.6, 1), word});
    const Raster raster = waterfall.Render();
    const Layout& l = raster.layout;

    // 550 pixels across 300–2500 Hz is 4 Hz a pixel.
    EXPECT_EQ(l.plotWidth, 550);
    // 240 lines for 60 s gives 0.25 s a line.
    EXPECT_EQ(l.plotHeight, 240);  // 60 seconds at 4 lines a second
    EXPECT_EQ(l.width, Layout::LeftMargin + 550 + Layout::RightMargin);
    EXPECT_EQ(l.height, Layout::TopMargin + 240);
    // Three bytes per pixel, RGB.
    ASSERT_EQ(raster.rgb.size(), static_cast<std::size_t>(l.width * l.height * 3));
    EXPECT_EQ(l.XOf(300), l.plotLeft);
    EXPECT_EQ(l.XOf(2499.9), l.plotLeft + l.plotWidth - 1);
    EXPECT_EQ(l.YOf(0), l.plotTop);
    EXPECT_EQ(l.YOf(59.9), l.plotTop + l.plotHeight - 1);
    // Mapping to a pixel and back must land within half a pixel of where it started.
    for (const double hz : {300.0, 701.0, 1234.0, 2498.0})
        EXPECT_NEAR(l.HzAt(l.XOf(hz)), hz, l.hzPerPixel / 2);
    for (const double seconds : {0.1, 20.3, 59.9})
        EXPECT_NEAR(l.SecondsAt(l.YOf(seconds)), seconds, l.secondsPerLine / 2);

    // `between` is two lines, or 0.5 s, below the block's middle at 10.5 s. That is 11.0 s, where
    // the test expects no tick.
    const int block = l.YOf(10.5);  // the middle of the block from 10 s
    const int between = block + 2;  // a line with no ticks
    const int strip = l.frameStripLeft();
    const struct {
        const char* what;
        int x, y;
        Rgb colour;
    } cases[] = {
        {"the beacon's tick below its tone", l.XOf(700) - Layout::TickGap, block, BeaconColour},
        {"... its far end", l.XOf(700) - Layout::TickGap - Layout::TickLength, block, BeaconColour},
        {"... above its tone", l.XOf(700) + Layout::TickGap + Layout::TickLength, block,
         BeaconColour},
        {"the beacon's tone itself, in view", l.XOf(700), block, ColourOf(0)},
        {"no tick between blocks", l.XOf(700) - Layout::TickGap, between, ColourOf(0)},
        {"another signal's tick", l.XOf(1500) + Layout::TickGap, block, OtherSignalColour},
        {"a signal not heard in the block is not marked", l.XOf(2000) + Layout::TickGap, block,
         ColourOf(0)},
        {"a tone 30 dB above the floor, at the top of the colours", l.XOf(1234), between,
         ColourOf(255)},
        {"the noise floor, black", l.XOf(1234) + 1, between, ColourOf(0)},
        {"a sure frame's end", strip, l.YOf(20.3), SureFrameColour},
        {"... across the strip", strip + Layout::FrameStrip - 1, l.YOf(20.3), SureFrameColour},
        {"a weak frame's end", strip + 3, l.YOf(40.6), WeakFrameColour},
        {"plain text is not marked", strip + 3, l.YOf(30), MarginColour},
        {"no frame, no mark", strip + 3, l.YOf(10), MarginColour},
    };
    // On a mismatch, the actual RGB is printed as numbers so the wrong colour can be seen.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Rgb at = raster.At(c.x, c.y);
        EXPECT_EQ(at, c.colour) << int{at.r} << "," << int{at.g} << "," << int{at.b};
    }
    // The tone is the brightest pixel of its line, and only it.
    int brightest = 0;
    for (int x = l.plotLeft; x < l.plotLeft + l.plotWidth; ++x)
        if (raster.At(x, between) == ColourOf(255)) brightest += x == l.XOf(1234) ? 1 : 100;
    EXPECT_EQ(brightest, 1);
    // The scales: a tick above the plot at every 100 Hz, left of it at every 10 seconds.
    for (const double hz : {400.0, 1000.0, 2500.0})
        EXPECT_EQ(raster.At(std::min(l.XOf(hz), l.plotLeft + l.plotWidth - 1), l.plotTop - 1),
                  ScaleColour)
            << hz;
    // 450 Hz is not a multiple of 100, so no tick is drawn there.
    EXPECT_EQ(raster.At(l.XOf(450), l.plotTop - 1), MarginColour);
    for (const double seconds : {10.0, 30.0, 50.0})
        EXPECT_EQ(raster.At(l.plotLeft - 1, l.YOf(seconds)), ScaleColour) << seconds;
    // 15 s is not a multiple of 10, so no tick is drawn there.
    EXPECT_EQ(raster.At(l.plotLeft - 1, l.YOf(15)), MarginColour);
}

TEST(WaterfallPicture, EachLineIsItsOwnFloor) {
    // The noise rises 20 dB halfway: each half is black at its own floor, the tone 30 dB above
    // it at the top.
    Waterfall waterfall;
    waterfall.Add(Rows(0, 10, {800}));
    // The second half's floor is 100, 20 dB above the first half's floor of 1.
    std::vector<SpectrumRow> louder = Rows(10, 20, {}, 100);
    for (SpectrumRow& row : louder)
        row.power[static_cast<std::size_t>(std::lround((800 - FirstHz) / BinHz))] = 100'000;
    waterfall.Add(louder);
    const Raster raster = waterfall.Render();
    const Layout& l = raster.layout;
    for (const double seconds : {5.0, 15.0}) {
        EXPECT_EQ(raster.At(l.XOf(800), l.YOf(seconds)), ColourOf(255)) << seconds;
        EXPECT_EQ(raster.At(l.XOf(1800), l.YOf(seconds)), ColourOf(0)) << seconds;
    }
}

TEST(WaterfallPicture, SilenceIsBlackAndCleanAudioKeepsItsTone) {
    // Digital silence has no floor; a tone in audio with no noise stands out of a floor set
    // below it, and its neighbours stay dark.
    Waterfall waterfall;
    // These rows have zero power in every bin. Every pixel of their lines must stay black.
    waterfall.Add(Rows(0, 5, {}, 0));
    // A tone of 1000 over a zero floor; the neighbouring bins must not brighten with it.
    waterfall.Add(Rows(5, 10, {1000}, 0));
    const Raster raster = waterfall.Render();
    const Layout& l = raster.layout;
    for (int x = l.plotLeft; x < l.plotLeft + l.plotWidth; ++x)
        ASSERT_EQ(raster.At(x, l.YOf(2)), ColourOf(0)) << x;
    EXPECT_EQ(raster.At(l.XOf(1000), l.YOf(7)), ColourOf(255));
    EXPECT_EQ(raster.At(l.XOf(1100), l.YOf(7)), ColourOf(0));
}

TEST(WaterfallPicture, LinesFinerThanTheSpectraLeaveNoGaps) {
    Style style;
    // 0.05 s a line is finer than the 0.128 s between rows. About 200 lines must still each show
    // the tone, with no line left empty.
    style.secondsPerLine = 0.05;
    Waterfall waterfall(style);
    waterfall.Add(Rows(0, 10, {1000}));
    const Raster raster = waterfall.Render();
    const Layout& l = raster.layout;
    EXPECT_NEAR(l.plotHeight, 200, 3);
    for (int y = l.plotTop; y < l.plotTop + l.plotHeight; ++y)
        ASSERT_EQ(raster.At(l.XOf(1000), y), ColourOf(255)) << y;
}

TEST(WaterfallPicture, AViewKeepsTheLastMinutesOnly) {
    // The second argument is 120: the test expects 480 kept lines at 4 lines a second, which is
    // 120 s.
    Waterfall waterfall({}, 120);
    std::vector<FollowedBlock> blocks;
    for (int second = 0; second < 300; ++second)
        blocks.push_back(Block(second, {{700, true, true, false}}));
    for (int minute = 0; minute < 5; ++minute) {
        waterfall.Add(Rows(minute * 60, minute * 60 + 60, {700}));
        waterfall.Add(std::span(blocks).subspan(static_cast<std::size_t>(minute * 60), 60));
        waterfall.Add(std::vector<Heard>{Frame(minute * 60 + 30, 6)});
    }
    EXPECT_EQ(waterfall.lines(), 480u);
    // The bound is about one byte per kept pixel plus 20'000.
    EXPECT_LT(waterfall.bytes(), 480u * 550 + 20'000);
    const Raster raster = waterfall.Render();
    const Layout& l = raster.layout;
    EXPECT_EQ(l.plotHeight, 480);
    // Of the 300 s added, only 180–300 s are kept.
    EXPECT_DOUBLE_EQ(l.topSeconds, 180);
    // The frames kept: at 210 s and 270 s.
    int marked = 0;
    for (int y = l.plotTop; y < l.height; ++y)
        marked += raster.At(l.frameStripLeft(), y) == SureFrameColour;
    EXPECT_EQ(marked, 4);  // two lines each
    // 180.5 s is the middle of the first kept block, so its beacon tick must still be drawn.
    EXPECT_EQ(raster.At(l.XOf(700) + Layout::TickGap, l.YOf(180.5)), BeaconColour);
}

TEST(WaterfallColours, LightnessRisesAndMarksStandApart) {
    EXPECT_EQ(ColourOf(0), (Rgb{0, 0, 0}));
    // Lightness uses the 0.2126/0.7152/0.0722 weights on the raw bytes.
    const auto lightness = [](Rgb c) { return 0.2126 * c.r + 0.7152 * c.g + 0.0722 * c.b; };
    // Lightness must rise strictly from each level to the next, so no two levels share a
    // brightness.
    for (int level = 1; level < 256; ++level)
        ASSERT_GT(lightness(ColourOf(static_cast<std::uint8_t>(level))),
                  lightness(ColourOf(static_cast<std::uint8_t>(level - 1))))
            << level;
    EXPECT_GT(lightness(ColourOf(255)), 200);
    // No colour of the map may pass for a mark's.
    for (const Rgb mark : {BeaconColour, OtherSignalColour}) {
        // This is the smallest straight-line RGB distance from the mark to any of the 256 map
        // colours. It must exceed 80.
        double nearest = 1e9;
        for (int level = 0; level < 256; ++level) {
            const Rgb c = ColourOf(static_cast<std::uint8_t>(level));
            nearest = std::min(nearest, std::hypot(c.r - mark.r, c.g - mark.g, c.b - mark.b));
        }
        EXPECT_GT(nearest, 80) << int{mark.r} << "," << int{mark.g} << "," << int{mark.b};
    }
}

TEST(WaterfallPng, ReadsBackAsThePicture) {
    Waterfall waterfall;
    waterfall.Add(Rows(0, 30, {700, 1000}));
    waterfall.Add(std::vector<Heard>{Frame(20, 6)});
    const Raster raster = waterfall.Render();
    std::string bytes;
    // std::nullopt means the encoding succeeded.
    ASSERT_EQ(EncodePng(raster, bytes), std::nullopt);
    // 33 bytes is the 8-byte signature plus a whole IHDR chunk: 4 length bytes, 4 type bytes, 13
    // data bytes and a 4-byte CRC.
    ASSERT_GT(bytes.size(), 33u);
    EXPECT_EQ(bytes.substr(0, 8), "\x89PNG\r\n\x1a\n");
    // After the signature and the 4-byte chunk length, bytes 12–15 hold the first chunk's type.
    EXPECT_EQ(bytes.substr(12, 4), "IHDR");

    png_image image;
    // libpng's simplified API needs the structure zeroed and its version set before reading.
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_memory(&image, bytes.data(), bytes.size()))
        << image.message;
    EXPECT_EQ(image.width, static_cast<png_uint_32>(raster.layout.width));
    EXPECT_EQ(image.height, static_cast<png_uint_32>(raster.layout.height));
    // Asking for RGB output gives three bytes per pixel, the same layout as raster.rgb.
    image.format = PNG_FORMAT_RGB;
    std::vector<std::uint8_t> pixels(raster.rgb.size());
    // A row stride of 0 lets libpng compute it from the width. The background and colour map are
    // not needed for RGB output.
    ASSERT_TRUE(png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) << image.message;
    EXPECT_EQ(pixels, raster.rgb);

    Raster empty;
    // A default Raster has no size, and encoding it must report an error.
    EXPECT_NE(EncodePng(empty, bytes), std::nullopt);
}

}  // namespace
}  // namespace kestrin::waterfall
