// What a real pass brings beside white noise, stage by stage and through the whole decoder: a
// carrier or a tune-up tone in the passband, audio with no noise at all, digital silence.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "cwaudio/decoder.h"
#include "cwaudio/notches.h"
#include "cwaudio/test_audio.h"
#include "cwaudio/tone_tracker.h"

namespace kestrin::cwaudio {
namespace {

using testing::Channel;
using testing::OtherSignal;

constexpr int Rate = 8000;
constexpr std::size_t BlockSamples = 7992;  // the decoder's: 333 steps of 3 ms at 8 kHz

struct Pass {
    std::vector<std::string> frames;
    std::vector<float> audio;
};

Pass MakePass(int count, double snrDb, std::vector<OtherSignal> others, double startSeconds = 2,
              double silentSeconds = 0, double leastSeconds = 0) {
    std::mt19937 random(11);
    Pass pass;
    pass.frames = testing::RandomFrames(count, random);
    std::string text = "VVV VVV";
    for (const std::string& frame : pass.frames) text += "\n" + frame;
    const auto keyed = testing::Key(text, {22, 0}, startSeconds, random);
    Channel channel;
    channel.snrDb = snrDb;
    channel.seed = 5;
    channel.silentUntilSeconds = silentSeconds;
    pass.audio =
        testing::Render(keyed, std::max(keyed.endSeconds + 3, leastSeconds), channel, others);
    return pass;
}

// Every block's tone as the tracker decides it, the audio given as the decoder gives it.
std::vector<BlockTone> Track(const std::vector<float>& audio) {
    ToneTracker tracker(Rate, BlockSamples);
    const std::size_t length = tracker.segmentSamples(), hop = tracker.hopSamples();
    for (std::size_t start = 0; start + hop + length <= audio.size(); start += 2 * hop)
        tracker.AddSegments(start, &audio[start], &audio[start + hop]);
    std::vector<BlockTone> tones;
    const std::size_t complete = (audio.size() - length) / BlockSamples;
    while (tracker.CanDecide(complete, true))
        tones.push_back(tracker.Decide(complete, true).front());
    return tones;
}

struct Carrier {
    const char* name;
    double offsetHz;
    double relativeDb;
};

std::string CarrierName(const ::testing::TestParamInfo<Carrier>& carrier) {
    return carrier.param.name;
}

class BesideACarrier : public ::testing::TestWithParam<Carrier> {};

TEST_P(BesideACarrier, TheTrackerFollowsTheKeyedSignalAndMarksTheCarrierSteady) {
    const Carrier c = GetParam();
    const Pass pass = MakePass(3, -5, {{nullptr, 700 + c.offsetHz, c.relativeDb}});
    const std::vector<BlockTone> tones = Track(pass.audio);
    ASSERT_GT(tones.size(), 20u);
    int onBeacon = 0, carrierSeen = 0, keyed = 0;
    // The blocks well inside the transmission, where the tracker has heard three blocks of it.
    for (std::size_t b = 4; b + 6 < tones.size(); ++b, ++keyed) {
        onBeacon += std::abs(tones[b].hz - 700) < 4;
        for (const double hz : tones[b].steadyHz)
            carrierSeen += std::abs(hz - 700 - c.offsetHz) < 3;
    }
    EXPECT_EQ(onBeacon, keyed);
    EXPECT_EQ(carrierSeen, keyed);
}

TEST_P(BesideACarrier, TheDecoderCopiesEveryFrameSurely) {
    const Carrier c = GetParam();
    const Pass pass = MakePass(4, -5, {{nullptr, 700 + c.offsetHz, c.relativeDb}});
    std::vector<std::string> sure;
    for (const Heard& heard : DecodeRecording(pass.audio, Rate))
        if (heard.sure()) sure.push_back(heard.text);
    EXPECT_EQ(sure, pass.frames);
}

INSTANTIATE_TEST_SUITE_P(Carriers, BesideACarrier,
                         ::testing::Values(Carrier{"AsStrong50HzAbove", 50, 0},
                                           Carrier{"TenDbStronger150HzAbove", 150, 10},
                                           Carrier{"TenDbStronger120HzBelow", -120, 10}),
                         CarrierName);

// Before the beacon: a tune-up tone at its pitch or far from it, or a sound card that gave
// nothing but zeros. None of it may spoil what follows.
TEST(BeforeTheBeacon, NothingHeardBeforeSpoilsTheCopy) {
    const struct {
        const char* name;
        std::vector<OtherSignal> others;
        double silentSeconds;
    } cases[] = {
        {"a tone at the beacon's pitch", {{nullptr, 700, 0, 0.5, 10.5}}, 0},
        {"a strong tone at 1500 Hz", {{nullptr, 1500, 20, 0.5, 10.5}}, 0},
        {"digital silence", {}, 11},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Pass pass = MakePass(4, -5, c.others, 12, c.silentSeconds);
        std::vector<std::string> heard;
        for (const Heard& h : DecodeRecording(pass.audio, Rate))
            if (h.kind == Heard::Kind::Frame) heard.push_back(h.sure() ? h.text : h.text + " ?");
        EXPECT_EQ(heard, pass.frames);
    }
}

// A signal far above its noise is the easiest case: every frame right and sure, with no noise
// at all and 40 to 60 dB above it.
TEST(CleanAudio, EveryFrameIsRightAndSure) {
    for (const double snr : {100.0, 60.0, 40.0}) {
        SCOPED_TRACE(snr);
        const Pass pass = MakePass(4, snr, {});
        std::vector<std::string> sure;
        for (const Heard& heard : DecodeRecording(pass.audio, Rate))
            if (heard.sure()) sure.push_back(heard.text);
        EXPECT_EQ(sure, pass.frames);
    }
}

// A second beacon sending its own frames 200 Hz above, as strong: both are copied, each frame
// with the tone it was read from, none mixing the two.
TEST(TwoKeyedSignals, BothBeaconsAreCopiedEachWithItsTone) {
    std::mt19937 random(21);
    const std::vector<std::string> others = testing::RandomFrames(4, random);
    std::string text = "VVV";
    for (const std::string& frame : others) text += "\n" + frame;
    const auto keyed = testing::Key(text, {20, 0}, 4, random);
    // Until the second beacon's last frame has ended too.
    const Pass pass = MakePass(4, -3, {{&keyed, 900, 0}}, 2, 0, keyed.endSeconds + 3);
    std::vector<std::string> at700, at900;
    for (const Heard& heard : DecodeRecording(pass.audio, Rate)) {
        if (!heard.sure()) continue;
        if (std::abs(heard.toneHz - 700) < 10) at700.push_back(heard.text);
        if (std::abs(heard.toneHz - 900) < 10) at900.push_back(heard.text);
    }
    EXPECT_EQ(at700, pass.frames);
    EXPECT_EQ(at900, others);
}

// A neighbour sending letters 250 Hz below: the beacon's frames are copied and the neighbour's
// chatter does not fill the copy.
TEST(TwoKeyedSignals, ANeighboursChatterStaysOutOfTheCopy) {
    std::mt19937 random(22);
    const auto chatter =
        testing::Key(testing::RandomTraffic(60, false, random), {18, 0}, 0.5, random);
    const Pass pass = MakePass(4, -3, {{&chatter, 450, 0}});
    std::vector<std::string> frames;
    int words = 0;
    for (const Heard& heard : DecodeRecording(pass.audio, Rate)) {
        if (heard.sure()) frames.push_back(heard.text);
        if (heard.kind == Heard::Kind::Text) ++words;
    }
    EXPECT_EQ(frames, pass.frames);
    EXPECT_LE(words, 4);  // the preamble's, VVV VVV, and perhaps a stray one
}

Pass PassAlong(std::function<double(double)> toneAt, double snrDb, std::uint32_t seed) {
    std::mt19937 random(seed);
    Pass pass;
    pass.frames = testing::RandomFrames(5, random);
    std::string text = "VVV VVV";
    for (const std::string& frame : pass.frames) text += "\n" + frame;
    const auto keyed = testing::Key(text, {22, 0}, 2, random);
    Channel channel;
    channel.snrDb = snrDb;
    channel.seed = seed;
    channel.toneAt = std::move(toneAt);
    pass.audio = testing::Render(keyed, keyed.endSeconds + 3, channel);
    return pass;
}

// Doppler near closest approach: the tone sweeps 600 Hz at up to 30 Hz a second.
TEST(MovingTone, AFastSweepIsFollowed) {
    const Pass pass =
        PassAlong([](double t) { return 1000 + 300 * std::tanh((t - 30) / 10); }, -3, 31);
    std::vector<std::string> sure;
    for (const Heard& heard : DecodeRecording(pass.audio, Rate))
        if (heard.sure()) sure.push_back(heard.text);
    EXPECT_EQ(sure, pass.frames);
}

// A retuning of 250 Hz in the middle of a frame: that frame is copied right or marked weak,
// never wrong and sure, and the frames after it are copied at the new tone.
TEST(MovingTone, AStepInsideAFrameIsRightOrWeak) {
    const Pass probe = PassAlong([](double) { return 700.0; }, -3, 41);
    // The middle of the third frame, wherever the keyer put it.
    const double step = 2 + (static_cast<double>(probe.audio.size()) / Rate - 5) * 0.5;
    const Pass pass = PassAlong([step](double t) { return t < step ? 700.0 : 950.0; }, -3, 41);
    int right = 0;
    for (const Heard& heard : DecodeRecording(pass.audio, Rate)) {
        if (heard.kind != Heard::Kind::Frame) continue;
        const bool sent = std::count(pass.frames.begin(), pass.frames.end(), heard.text) > 0;
        EXPECT_TRUE(sent || !heard.sure()) << heard.text << " at " << heard.startSeconds << " s";
        right += sent;
    }
    EXPECT_GE(right, 4);
}

double PowerAfterNotch(double notchHz, double toneHz) {
    CarrierNotches notches(Rate);
    notches.Tune({notchHz});
    std::vector<float> tone(Rate * 2);
    for (std::size_t n = 0; n < tone.size(); ++n)
        tone[n] = static_cast<float>(
            std::sin(2 * std::numbers::pi * toneHz * static_cast<double>(n) / Rate));
    notches.Apply(tone);
    double power = 0;
    for (std::size_t n = tone.size() / 2; n < tone.size(); ++n) power += tone[n] * tone[n];
    return 10 * std::log10(power / static_cast<double>(tone.size() / 2) / 0.5);
}

TEST(CarrierNotches, TakeOutTheCarrierAndLeaveTheBeacon) {
    EXPECT_LT(PowerAfterNotch(850, 850), -40.0);
    EXPECT_NEAR(PowerAfterNotch(850, 800), 0.0, 0.5);
    EXPECT_NEAR(PowerAfterNotch(750, 700), 0.0, 0.5);
}

}  // namespace
}  // namespace kestrin::cwaudio
