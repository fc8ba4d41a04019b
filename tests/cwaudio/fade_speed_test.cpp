// A tumbling satellite's fades and a beacon that changes its speed: the level and speed stages
// on baseband steps made directly (so that a fault points at its stage), then the whole decoder
// on short generated passes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "cwaudio/decoder.h"
#include "cwaudio/levels.h"
#include "cwaudio/speed.h"
#include "cwaudio/test_audio.h"

namespace kestrin::cwaudio {
namespace {

constexpr double StepSeconds = 0.003;

double Db(double ratio) {
    return 20 * std::log10(ratio);
}

// The gain of a fade `depthDb` deep at `hz`, as the test channel makes it: 0 dB at its peaks.
double FadeGain(double seconds, double depthDb, double hz) {
    if (depthDb <= 0) return 1;
    const double db = -depthDb / 2 * (1 - std::cos(2 * std::numbers::pi * hz * seconds));
    return std::pow(10.0, db / 20);
}

struct Steps {
    std::vector<std::complex<double>> values;  // unit noise variance
    std::vector<bool> keyDown;
    std::vector<double> amplitude;  // the key-down amplitude the channel gave each step
};

// Random frames keyed at `wpm`, as baseband steps of 3 ms with the key-down amplitude `peak` (in
// noise units per step) under a fade.
Steps MakeSteps(double seconds, double wpm, double peak, double fadeDb, double fadeHz,
                std::uint32_t seed) {
    std::mt19937 random(seed);
    std::string text;
    for (const std::string& frame : testing::RandomFrames(20, random)) text += frame + "\n";
    const testing::KeyedText keyed = testing::Key(text, {wpm, 0}, 0.5, random);
    testing::Gaussian gaussian(seed);
    Steps steps;
    const auto count = static_cast<std::size_t>(seconds / StepSeconds);
    std::size_t mark = 0;
    for (std::size_t k = 0; k < count; ++k) {
        const double t = (static_cast<double>(k) + 0.5) * StepSeconds;
        while (mark < keyed.marks.size() && keyed.marks[mark].second < t) ++mark;
        const bool down = mark < keyed.marks.size() && keyed.marks[mark].first <= t;
        const double amplitude = peak * FadeGain(t, fadeDb, fadeHz);
        const std::complex<double> noise(gaussian() / std::sqrt(2.0), gaussian() / std::sqrt(2.0));
        steps.values.push_back((down ? amplitude : 0.0) + noise);
        steps.keyDown.push_back(down);
        steps.amplitude.push_back(amplitude);
    }
    return steps;
}

TEST(Levels, FollowAFadeAndHoldStillInSteadyNoise) {
    const double unit = 1.2 / 20 / StepSeconds;
    const double reach = 0.06 / StepSeconds;
    // Two seconds at a time, as the decoder fits them, the middle third taken, over a pass long
    // enough for many fades. Peaks at +3 dB in 2.5 kHz.
    struct Case {
        double fadeDb, fadeHz;
        double mostFollowedDb;  // the RMS error of the followed level over the marks
    };
    // In the nulls of the deepest fade the marks are too weak to show their level.
    for (const Case c : {Case{20, 1.0, 9.0}, Case{15, 0.3, 3.5}, Case{0, 0, 1.0}}) {
        SCOPED_TRACE(c.fadeDb);
        const Steps steps = MakeSteps(40, 20, 4, c.fadeDb, c.fadeHz, 5);
        const std::size_t span = static_cast<std::size_t>(2 / StepSeconds);
        const std::size_t third = span / 3;
        double followedSquares = 0, steadySquares = 0, lowShares = 0;
        int marks = 0, spans = 0;
        for (std::size_t start = 0; start + span <= steps.values.size(); start += third) {
            const std::span<const std::complex<double>> around(steps.values.data() + start, span);
            const FollowedLevels followed = FollowKeyDown(around, unit, third, 2 * third, reach);
            const double steady = EstimateKeyDown(around, unit).amplitude;
            ASSERT_EQ(followed.perStep.size(), third);
            lowShares += followed.lowShare;
            ++spans;
            for (std::size_t k = 0; k < third; ++k) {
                const std::size_t at = start + third + k;
                if (!steps.keyDown[at]) continue;
                followedSquares += std::pow(Db(followed.perStep[k] / steps.amplitude[at]), 2);
                steadySquares += std::pow(Db(steady / steps.amplitude[at]), 2);
                ++marks;
            }
        }
        ASSERT_GT(marks, 1000);
        EXPECT_LT(std::sqrt(followedSquares / marks), c.mostFollowedDb);
        if (c.fadeDb >= 15) {
            // One level per span is off by far more.
            EXPECT_LT(std::sqrt(followedSquares / steadySquares), 0.85);
            EXPECT_GT(lowShares / spans, 0.15);
        } else {
            EXPECT_LT(lowShares / spans, 0.1);
        }
    }
}

TEST(Speed, AChangeBetweenFramesIsFollowedWithinAFrame) {
    SpeedEstimator speed(StepSeconds, 1.2 / 44, 1.2 / 11);
    const auto feed = [&](const Steps& steps) {
        const std::size_t block = static_cast<std::size_t>(1 / StepSeconds);
        std::vector<std::optional<double>> units;
        for (std::size_t start = 0; start + block <= steps.values.size(); start += block) {
            speed.AddBlock({steps.values.begin() + static_cast<std::ptrdiff_t>(start),
                            steps.values.begin() + static_cast<std::ptrdiff_t>(start + block)},
                           true);
            units.push_back(speed.Unit());
        }
        return units;
    };
    const auto wpm = [](std::optional<double> unit) {
        return unit ? 1.2 / (*unit * StepSeconds) : 0.0;
    };
    const auto first = feed(MakeSteps(60, 18, 1.5, 0, 0, 7));
    EXPECT_NEAR(wpm(first.back()), 18, 0.6);
    const auto second = feed(MakeSteps(30, 30, 1.5, 0, 0, 8));
    // A frame at 30 wpm lasts about six seconds: the new speed is held by then, and stays. Until
    // then the old one may stand or none (the decoder waits for one), but never a third.
    for (std::size_t block = 0; block < second.size(); ++block) {
        const double heard = wpm(second[block]);
        if (block >= 8) {
            EXPECT_NEAR(heard, 30, 1.0) << block;
        } else if (heard > 0) {
            EXPECT_TRUE(std::abs(heard - 18) < 0.6 || std::abs(heard - 30) < 1.0) << block;
        }
    }
}

struct Copied {
    int right = 0, wrongSure = 0, sureRight = 0, weakWrong = 0;
};

Copied Copy(const std::vector<std::string>& sent, const std::vector<Heard>& heard) {
    Copied copied;
    for (const Heard& h : heard) {
        if (h.kind != Heard::Kind::Frame) continue;
        const bool right = std::count(sent.begin(), sent.end(), h.text) > 0;
        copied.right += right ? 1 : 0;
        copied.sureRight += right && h.sure() ? 1 : 0;
        copied.wrongSure += !right && h.sure() ? 1 : 0;
        copied.weakWrong += !right && !h.sure() ? 1 : 0;
    }
    return copied;
}

TEST(AudioDecoder, CopiesThroughASpinFadeAndIsNeverSureOfAWrongFrame) {
    std::mt19937 random(21);
    const std::vector<std::string> frames = testing::RandomFrames(10, random);
    std::string text;
    for (const std::string& frame : frames) text += frame + "\n";
    const testing::KeyedText keyed = testing::Key(text, {20, 0}, 2.0, random);
    testing::Channel channel;
    channel.snrDb = 6;  // at the peaks; the nulls are 20 dB lower, once a second
    channel.fadeDepthDb = 20;
    channel.fadeHz = 1;
    channel.seed = 22;
    const Copied copied =
        Copy(frames, DecodeRecording(testing::Render(keyed, keyed.endSeconds + 3, channel), 8000));
    // One level per two seconds copied none of them.
    EXPECT_GE(copied.right, 3);
    EXPECT_EQ(copied.wrongSure, 0);
}

TEST(AudioDecoder, LosesAtMostAFrameWhenTheSpeedChanges) {
    std::mt19937 random(23);
    std::vector<std::string> frames;
    testing::KeyedText keyed;
    double start = 2;
    for (const double wpm : {16.0, 28.0}) {
        const std::vector<std::string> block = testing::RandomFrames(5, random);
        std::string text;
        for (const std::string& frame : block) text += frame + "\n";
        const testing::KeyedText part = testing::Key(text, {wpm, 0}, start, random);
        keyed.marks.insert(keyed.marks.end(), part.marks.begin(), part.marks.end());
        keyed.endSeconds = part.endSeconds;
        start = part.endSeconds + 1;
        frames.insert(frames.end(), block.begin(), block.end());
    }
    testing::Channel channel;
    channel.snrDb = -5;
    channel.seed = 24;
    const Copied copied =
        Copy(frames, DecodeRecording(testing::Render(keyed, keyed.endSeconds + 3, channel), 8000));
    EXPECT_GE(copied.right, 9);
    EXPECT_EQ(copied.wrongSure, 0);
}

// In white noise the sure frames are the right ones: near the benchmark's sure-and-right point
// most frames are sure, and deep in noise, where some come out wrong, every wrong one is weak.
TEST(AudioDecoder, TheSureAndWeakSplitHolds) {
    struct Level {
        double snrDb;
        int leastSureRight, leastWeakWrong;
    };
    for (const Level level : {Level{-9, 8, 0}, Level{-13, 0, 1}}) {
        SCOPED_TRACE(level.snrDb);
        std::mt19937 random(25);
        const std::vector<std::string> frames = testing::RandomFrames(16, random);
        std::string text;
        for (const std::string& frame : frames) text += frame + "\n";
        const testing::KeyedText keyed = testing::Key(text, {20, 0}, 2.0, random);
        testing::Channel channel;
        channel.snrDb = level.snrDb;
        channel.seed = 26;
        const Copied copied = Copy(
            frames, DecodeRecording(testing::Render(keyed, keyed.endSeconds + 3, channel), 8000));
        EXPECT_EQ(copied.wrongSure, 0);
        EXPECT_GE(copied.sureRight, level.leastSureRight);
        EXPECT_GE(copied.weakWrong, level.leastWeakWrong);
    }
}

}  // namespace
}  // namespace kestrin::cwaudio
