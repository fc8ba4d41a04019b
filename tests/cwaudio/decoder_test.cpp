// The audio decoder on generated CW: what it must copy, what it must refuse, and that feeding it
// in pieces changes nothing.
#include "cwaudio/decoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "cwaudio/test_audio.h"

namespace kestrin::cwaudio {
namespace {

using testing::Channel;
using testing::KeyedText;

struct Pass {
    std::vector<std::string> frames;
    KeyedText keyed;
    std::vector<float> audio;
};

// A preamble and `count` random frames, one per line, keyed and sent through the channel.
Pass MakePass(int count, double wordsPerMinute, Channel channel, std::uint32_t seed = 7,
              double jitter = 0) {
    std::mt19937 random(seed);
    Pass pass;
    pass.frames = testing::RandomFrames(count, random);
    std::string text = "VVV VVV";
    for (const std::string& frame : pass.frames) text += "\n" + frame;
    pass.keyed = testing::Key(text, {wordsPerMinute, jitter}, 2.0, random);
    channel.seed = seed;
    pass.audio = testing::Render(pass.keyed, pass.keyed.endSeconds + 3, channel);
    return pass;
}

std::vector<std::string> Frames(const std::vector<Heard>& heard, bool sureOnly = false) {
    std::vector<std::string> frames;
    for (const Heard& h : heard)
        if (h.kind == Heard::Kind::Frame && (!sureOnly || h.sure())) frames.push_back(h.text);
    return frames;
}

int Matching(const std::vector<std::string>& sent, const std::vector<std::string>& heard) {
    int matched = 0;
    for (const std::string& frame : heard)
        matched += static_cast<int>(std::count(sent.begin(), sent.end(), frame) > 0);
    return matched;
}

struct ToneAndSpeed {
    double toneHz;
    double wordsPerMinute;
    int sampleRate;
};

class FindsToneAndSpeed : public ::testing::TestWithParam<ToneAndSpeed> {};

TEST_P(FindsToneAndSpeed, AndCopiesEveryFrame) {
    const ToneAndSpeed p = GetParam();
    Channel channel;
    channel.toneHz = p.toneHz;
    channel.sampleRate = p.sampleRate;
    channel.snrDb = 10;
    const Pass pass = MakePass(4, p.wordsPerMinute, channel);
    Decoder decoder(p.sampleRate);
    ASSERT_TRUE(decoder.ok());
    std::vector<Heard> heard = decoder.Feed(pass.audio);
    const Hearing now = decoder.Now();
    const std::vector<Heard> rest = decoder.Finish();
    heard.insert(heard.end(), rest.begin(), rest.end());

    EXPECT_NEAR(now.toneHz, p.toneHz, 4.0);
    EXPECT_NEAR(now.wordsPerMinute, p.wordsPerMinute, 0.03 * p.wordsPerMinute);
    EXPECT_NEAR(now.snrDb, 10.0, 3.0);
    EXPECT_EQ(Frames(heard, true), pass.frames);
}

INSTANTIATE_TEST_SUITE_P(Range, FindsToneAndSpeed,
                         ::testing::Values(ToneAndSpeed{700, 20, 8000}, ToneAndSpeed{320, 12, 8000},
                                           ToneAndSpeed{2450, 35, 8000},
                                           ToneAndSpeed{1000, 25, 11025},
                                           ToneAndSpeed{600, 16, 44100},
                                           ToneAndSpeed{1800, 30, 48000}));

TEST(AudioDecoder, CopiesExactFramesAtMinusSixDb) {
    Channel channel;
    channel.snrDb = -6;
    const Pass pass = MakePass(10, 22, channel, 11);
    const std::vector<Heard> heard = DecodeRecording(pass.audio, 8000);
    EXPECT_EQ(Frames(heard, true), pass.frames);
}

TEST(AudioDecoder, FollowsDriftAndFading) {
    Channel drifting;
    drifting.snrDb = -3;
    drifting.driftHzPerSecond = 200.0 / 180;  // +-100 Hz over three minutes
    const Pass drift = MakePass(10, 20, drifting, 13);
    EXPECT_EQ(Frames(DecodeRecording(drift.audio, 8000)), drift.frames);

    Channel fading;
    fading.snrDb = 3;  // at the peak; every frame goes through a trough 10 dB lower
    fading.fadeDepthDb = 10;
    fading.fadeHz = 0.1;
    const Pass fade = MakePass(10, 20, fading, 17);
    EXPECT_GE(Matching(fade.frames, Frames(DecodeRecording(fade.audio, 8000))), 9);
}

TEST(AudioDecoder, KeepsMachineKeyingWithJitter) {
    Channel channel;
    channel.snrDb = 10;
    const Pass pass = MakePass(8, 20, channel, 19, 0.05);
    EXPECT_GE(Matching(pass.frames, Frames(DecodeRecording(pass.audio, 8000))), 7);
}

TEST(AudioDecoder, HearsNothingInNoiseSilenceOrAPlainCarrier) {
    Channel channel;
    channel.snrDb = 0;
    EXPECT_TRUE(DecodeRecording(testing::Noise(180, channel), 8000).empty());
    EXPECT_TRUE(DecodeRecording(std::vector<float>(8000 * 30, 0.0f), 8000).empty());
    // A carrier held down for a minute is no Morse.
    const KeyedText held{{{1.0, 61.0}}, {}, 61.0};
    EXPECT_TRUE(Frames(DecodeRecording(testing::Render(held, 63, channel), 8000)).empty());
}

TEST(AudioDecoder, FeedingInPiecesHearsTheSame) {
    Channel channel;
    channel.snrDb = -9;
    const Pass pass = MakePass(6, 24, channel, 23);
    const std::vector<Heard> whole = DecodeRecording(pass.audio, 8000);
    ASSERT_FALSE(whole.empty());

    Decoder decoder(8000);
    std::vector<Heard> pieces;
    std::mt19937 random(5);
    for (std::size_t at = 0; at < pass.audio.size();) {
        const std::size_t size = std::min<std::size_t>(1 + random() % 9000, pass.audio.size() - at);
        const auto some = decoder.Feed(std::span<const float>(pass.audio).subspan(at, size));
        pieces.insert(pieces.end(), some.begin(), some.end());
        at += size;
    }
    const auto rest = decoder.Finish();
    pieces.insert(pieces.end(), rest.begin(), rest.end());

    ASSERT_EQ(pieces.size(), whole.size());
    for (std::size_t i = 0; i < whole.size(); ++i) {
        EXPECT_EQ(pieces[i].text, whole[i].text);
        EXPECT_EQ(pieces[i].startSeconds, whole[i].startSeconds);
        EXPECT_EQ(pieces[i].endSeconds, whole[i].endSeconds);
        EXPECT_EQ(pieces[i].margins, whole[i].margins);
    }
}

TEST(AudioDecoder, ReleasesFramesAboutAFrameAfterTheyEnd) {
    Channel channel;
    channel.snrDb = 0;
    // Longer than the minute and a half the decoder keeps, so that its oldest steps move on.
    const Pass pass = MakePass(12, 20, channel, 29);
    Decoder decoder(8000);
    // Words 2 to 6 are the first frame's tag and bytes.
    const double frameSeconds = pass.keyed.words[6].endSeconds - pass.keyed.words[2].startSeconds;
    int released = 0;
    for (std::size_t at = 0; at < pass.audio.size(); at += 800) {
        const std::size_t size = std::min<std::size_t>(800, pass.audio.size() - at);
        const auto some = decoder.Feed(std::span<const float>(pass.audio).subspan(at, size));
        for (const Heard& h : some) {
            if (h.kind != Heard::Kind::Frame) continue;
            ++released;
            EXPECT_LE(decoder.Seconds() - h.endSeconds, frameSeconds + 2) << h.text;
        }
    }
    EXPECT_GE(released, 11);  // the last may wait for the end
}

TEST(AudioDecoder, PlacesFramesAndTextWhereTheyWereKeyed) {
    Channel channel;
    channel.snrDb = 6;
    std::mt19937 random(31);
    const KeyedText keyed =
        testing::Key("VVV DE QX0QX\nS1 5A 8C 8B 8D\nS2 8A 40 41 0C", {20, 0}, 2.0, random);
    const std::vector<Heard> heard =
        DecodeRecording(testing::Render(keyed, keyed.endSeconds + 3, channel), 8000);
    std::vector<std::string> texts;
    for (const Heard& h : heard) texts.push_back(h.text);
    ASSERT_EQ(texts,
              (std::vector<std::string>{"VVV", "DE", "QX0QX", "S1 5A 8C 8B 8D", "S2 8A 40 41 0C"}));
    // The keyer's words: VVV DE QX0QX, then each frame as five words.
    const std::vector<std::size_t> firstWord{0, 1, 2, 3, 8};
    const std::vector<std::size_t> lastWord{0, 1, 2, 7, 12};
    const double unit = 1.2 / 20;
    for (std::size_t i = 0; i < heard.size(); ++i) {
        SCOPED_TRACE(heard[i].text);
        EXPECT_NEAR(heard[i].startSeconds, keyed.words[firstWord[i]].startSeconds, unit / 4);
        EXPECT_NEAR(heard[i].endSeconds, keyed.words[lastWord[i]].endSeconds, unit / 4);
        const bool frame = heard[i].kind == Heard::Kind::Frame;
        EXPECT_EQ(heard[i].sure(), frame);
        EXPECT_EQ(heard[i].margins.size(), frame ? 10u : heard[i].text.size());
    }
}

TEST(AudioDecoder, RefusesRatesItCannotUse) {
    for (const int rate : {0, 7999, 48001, 96000}) {
        Decoder decoder(rate);
        EXPECT_FALSE(decoder.ok()) << rate;
        EXPECT_TRUE(decoder.Feed(std::vector<float>(1000, 0.5f)).empty());
        EXPECT_TRUE(decoder.Finish().empty());
    }
}

}  // namespace
}  // namespace kestrin::cwaudio
