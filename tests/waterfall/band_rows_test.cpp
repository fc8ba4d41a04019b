// The decoder's spectra and signals followed, as it hands them out for a waterfall: they cover
// the audio and the band, show the signals where they are, do not depend on how the audio was
// cut, change nothing the decoder hears, and are let go when no one takes them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "cwaudio/decoder.h"
#include "cwaudio/test_audio.h"

namespace kestrin::cwaudio {
namespace {

using testing::Channel;

// Everything a decoder that keeps the waterfall's data hands out, fed in pieces of `piece`
// samples, the data taken after each.
struct Watched {
    std::vector<Heard> heard;
    std::vector<SpectrumRow> rows;
    std::vector<FollowedBlock> followed;
};

Watched Watch(const std::vector<float>& audio, int rate, std::size_t piece) {
    Decoder decoder(rate);
    decoder.KeepSpectrum();
    Watched watched;
    const auto take = [&](std::vector<Heard> heard) {
        watched.heard.insert(watched.heard.end(), heard.begin(), heard.end());
        for (SpectrumRow& row : decoder.TakeSpectrumRows()) watched.rows.push_back(std::move(row));
        for (FollowedBlock& block : decoder.TakeFollowed())
            watched.followed.push_back(std::move(block));
    };
    for (std::size_t at = 0; at < audio.size(); at += piece)
        take(decoder.Feed(std::span(audio).subspan(at, std::min(piece, audio.size() - at))));
    take(decoder.Finish());
    return watched;
}

// A beacon's preamble and frames at 700 Hz, keyed from 2 s on, and, when `neighbourHz` is not
// 0, a neighbour's chatter there as strong, from 4 s on.
std::vector<float> TwoSignals(double seconds, int rate, double neighbourHz, double snrDb = -3) {
    std::mt19937 random(11);
    std::string text = "VVV VVV";
    for (const std::string& frame : testing::RandomFrames(5, random)) text += "\n" + frame;
    const auto keyed = testing::Key(text, {22, 0}, 2, random);
    const auto chatter =
        testing::Key(testing::RandomTraffic(40, false, random), {18, 0}, 4, random);
    Channel channel;
    channel.sampleRate = rate;
    channel.snrDb = snrDb;
    channel.seed = 5;
    std::vector<testing::OtherSignal> others;
    if (neighbourHz > 0) others.push_back({&chatter, neighbourHz, 0});
    return testing::Render(keyed, seconds, channel, others);
}

TEST(SpectrumRows, CoverTheAudioAndTheBandAtEveryRate) {
    for (const int rate : {8000, 11025, 22050, 44100, 48000}) {
        SCOPED_TRACE(rate);
        constexpr double Seconds = 12;
        Channel channel;
        channel.sampleRate = rate;
        channel.snrDb = 0;
        const Watched watched =
            Watch(testing::Noise(Seconds, channel), rate, static_cast<std::size_t>(rate / 10));
        const std::vector<SpectrumRow>& rows = watched.rows;
        ASSERT_GT(rows.size(), 40u);
        // From the first quarter of a second to the last, 4 to 10 rows a second, evenly.
        EXPECT_LT(rows.front().seconds, 0.3);
        EXPECT_GT(rows.back().seconds, Seconds - 0.3);
        const double spacing = rows[1].seconds - rows[0].seconds;
        EXPECT_GE(spacing, 0.1);
        EXPECT_LE(spacing, 0.25);
        for (std::size_t i = 1; i < rows.size(); ++i)
            ASSERT_NEAR(rows[i].seconds - rows[i - 1].seconds, spacing, 1e-9) << i;
        // 300-2500 Hz, bin for bin the same in every row.
        for (const SpectrumRow& row : rows) {
            ASSERT_EQ(row.power.size(), rows.front().power.size());
            ASSERT_EQ(row.firstHz, rows.front().firstHz);
            ASSERT_EQ(row.binHz, rows.front().binHz);
            ASSERT_TRUE(std::all_of(row.power.begin(), row.power.end(),
                                    [](float p) { return std::isfinite(p) && p >= 0; }));
        }
        const SpectrumRow& row = rows.front();
        EXPECT_GE(row.firstHz, 300);
        EXPECT_LT(row.firstHz, 300 + row.binHz);
        const double lastHz = row.firstHz + row.binHz * static_cast<double>(row.power.size() - 1);
        EXPECT_LE(lastHz, 2500);
        EXPECT_GT(lastHz, 2500 - row.binHz);
        EXPECT_LT(row.binHz, 5);
    }
}

TEST(SpectrumRows, WhiteNoiseHasItsVarianceInEveryBin) {
    // At 8 kHz the working samples are the recording's own.
    Channel channel;
    channel.snrDb = 0;
    const std::vector<float> noise = testing::Noise(20, channel);
    double variance = 0;
    for (const float sample : noise) variance += static_cast<double>(sample) * sample;
    variance /= static_cast<double>(noise.size());
    const Watched watched = Watch(noise, 8000, 8000);
    double sum = 0;
    std::size_t count = 0;
    // The last rows run into the padding past the end.
    for (std::size_t i = 0; i + 4 < watched.rows.size(); ++i) {
        for (const float p : watched.rows[i].power) sum += p;
        count += watched.rows[i].power.size();
    }
    EXPECT_NEAR(sum / static_cast<double>(count), variance, 0.05 * variance);
}

TEST(SpectrumRows, TheSameHoweverTheAudioIsCutAndTheCopyUnchanged) {
    const std::vector<float> audio = TwoSignals(40, 8000, 1000);
    const std::vector<Heard> plain = DecodeRecording(audio, 8000);
    const Watched whole = Watch(audio, 8000, audio.size());
    const Watched pieces = Watch(audio, 8000, 1234);
    ASSERT_FALSE(plain.empty());
    // Keeping the waterfall's data changes nothing the decoder hears.
    for (const Watched* watched : {&whole, &pieces}) {
        ASSERT_EQ(watched->heard.size(), plain.size());
        for (std::size_t i = 0; i < plain.size(); ++i) {
            EXPECT_EQ(watched->heard[i].text, plain[i].text);
            EXPECT_EQ(watched->heard[i].startSeconds, plain[i].startSeconds);
            EXPECT_EQ(watched->heard[i].endSeconds, plain[i].endSeconds);
            EXPECT_EQ(watched->heard[i].confidence, plain[i].confidence);
            EXPECT_EQ(watched->heard[i].toneHz, plain[i].toneHz);
        }
    }
    ASSERT_EQ(whole.rows.size(), pieces.rows.size());
    for (std::size_t i = 0; i < whole.rows.size(); ++i) {
        EXPECT_EQ(whole.rows[i].seconds, pieces.rows[i].seconds);
        EXPECT_EQ(whole.rows[i].power, pieces.rows[i].power) << i;
    }
    ASSERT_EQ(whole.followed.size(), pieces.followed.size());
    for (std::size_t i = 0; i < whole.followed.size(); ++i) {
        ASSERT_EQ(whole.followed[i].tracks.size(), pieces.followed[i].tracks.size());
        EXPECT_EQ(whole.followed[i].startSeconds, pieces.followed[i].startSeconds);
    }
}

TEST(SpectrumRows, ABeaconAndANeighbourStandOutAtTheirTones) {
    constexpr double Beacon = 700, Neighbour = 1000;
    const Watched watched = Watch(TwoSignals(40, 8000, Neighbour), 8000, 8000);
    ASSERT_FALSE(watched.rows.empty());
    const SpectrumRow& first = watched.rows.front();
    // Each bin's power summed over the seconds both are keyed.
    std::vector<double> sum(first.power.size(), 0.0);
    for (const SpectrumRow& row : watched.rows)
        if (row.seconds > 6 && row.seconds < 34)
            for (std::size_t i = 0; i < sum.size(); ++i) sum[i] += row.power[i];
    const auto binOf = [&](double hz) {
        return static_cast<std::size_t>(std::lround((hz - first.firstHz) / first.binHz));
    };
    const auto strongestNear = [&](double hz) {
        return *std::max_element(sum.begin() + static_cast<std::ptrdiff_t>(binOf(hz - 8)),
                                 sum.begin() + static_cast<std::ptrdiff_t>(binOf(hz + 8)) + 1);
    };
    double elsewhere = 0;
    for (std::size_t i = 0; i < sum.size(); ++i) {
        const double hz = first.firstHz + first.binHz * static_cast<double>(i);
        if (std::abs(hz - Beacon) > 60 && std::abs(hz - Neighbour) > 60)
            elsewhere = std::max(elsewhere, sum[i]);
    }
    EXPECT_GT(strongestNear(Beacon), 3 * elsewhere);
    EXPECT_GT(strongestNear(Neighbour), 3 * elsewhere);

    // Once the beacon has formed frames, both are followed, each at its tone, and the beacon is
    // the one that forms frames.
    ASSERT_FALSE(watched.followed.empty());
    const FollowedBlock& late = watched.followed[watched.followed.size() - 8];
    EXPECT_GT(late.startSeconds, 25);
    int beacons = 0, neighbours = 0;
    for (const FollowedBlock::Signal& signal : late.tracks) {
        if (!signal.present) continue;
        if (std::abs(signal.toneHz - Beacon) < 5 && signal.beacon && signal.frames) ++beacons;
        if (std::abs(signal.toneHz - Neighbour) < 5 && !signal.beacon && !signal.frames)
            ++neighbours;
    }
    EXPECT_EQ(beacons, 1);
    EXPECT_EQ(neighbours, 1);
    // The blocks follow each other, a second or so each.
    for (std::size_t i = 1; i < watched.followed.size(); ++i) {
        EXPECT_DOUBLE_EQ(watched.followed[i].startSeconds, watched.followed[i - 1].endSeconds);
        EXPECT_NEAR(watched.followed[i].endSeconds - watched.followed[i].startSeconds, 1, 0.01);
    }
}

TEST(SpectrumRows, NoneUnlessAskedForAndWhatIsNotTakenIsLetGo) {
    Channel channel;
    channel.snrDb = 0;
    const std::vector<float> noise = testing::Noise(200, channel);
    Decoder quiet(8000);
    quiet.Feed(noise);
    EXPECT_TRUE(quiet.TakeSpectrumRows().empty());
    EXPECT_TRUE(quiet.TakeFollowed().empty());

    Decoder untaken(8000);
    untaken.KeepSpectrum();
    for (std::size_t at = 0; at < noise.size(); at += 8000)
        untaken.Feed(std::span(noise).subspan(at, 8000));
    // Two minutes are kept, of 200 seconds heard.
    const std::vector<SpectrumRow> rows = untaken.TakeSpectrumRows();
    ASSERT_FALSE(rows.empty());
    EXPECT_NEAR(rows.front().seconds, 80, 0.5);
    EXPECT_GT(rows.back().seconds, 199);
    const std::vector<FollowedBlock> blocks = untaken.TakeFollowed();
    ASSERT_FALSE(blocks.empty());
    EXPECT_NEAR(blocks.front().endSeconds, 80, 1);
    // Taken once: the next take has only what came since.
    EXPECT_TRUE(untaken.TakeSpectrumRows().empty());
    untaken.Feed(std::span(noise).first(8000));
    EXPECT_NEAR(static_cast<double>(untaken.TakeSpectrumRows().size()), 8, 2);
}

}  // namespace
}  // namespace kestrin::cwaudio
