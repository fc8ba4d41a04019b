// The decoder's building blocks against plain computations: the transform, the decimating
// filter, the Bessel function the scores use, the Morse alphabet and the test keyer.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "cwaudio/decimator.h"
#include "cwaudio/fft.h"
#include "cwaudio/levels.h"
#include "cwaudio/morse.h"
#include "cwaudio/test_audio.h"

namespace kestrin::cwaudio {
namespace {

// Checks the fast transform against the direct sum X[k] = Σ x[n]·e^(−2πikn/N) on 64 random points
// with integer parts, so a wrong sign, scale or output order shows as an error far above 1e-9.
TEST(Fft, MatchesTheDefinition) {
    const std::size_t size = 64;
    std::vector<std::complex<double>> data(size);
    std::mt19937 random(3);
    for (auto& x : data)
        x = {static_cast<double>(random() % 200) - 100.0, static_cast<double>(random() % 7)};
    std::vector<std::complex<double>> expected(size);
    for (std::size_t k = 0; k < size; ++k)
        for (std::size_t n = 0; n < size; ++n)
            expected[k] += data[n] * std::polar(1.0, -2 * std::numbers::pi *
                                                         static_cast<double>(k * n) / size);
    // Forward transforms in place: from here data holds the spectrum and is compared index by
    // index with the direct sum.
    Fft(size).Forward(data);
    for (std::size_t k = 0; k < size; ++k) EXPECT_LT(std::abs(data[k] - expected[k]), 1e-9) << k;
}

// The level of a tone after decimation, relative to its level before.
double GainAt(int rate, double hz) {
    Decimator decimator(rate);
    // One second of a unit sine at the input rate, so the output length check and the power window
    // have whole seconds to work on.
    std::vector<float> in(static_cast<std::size_t>(rate), 0.0f), out;
    for (std::size_t n = 0; n < in.size(); ++n)
        in[n] =
            static_cast<float>(std::sin(2 * std::numbers::pi * hz * static_cast<double>(n) / rate));
    decimator.Feed(in, out);
    decimator.Finish(out);
    // Feed plus Finish must give the input length divided by the factor, rounded up, so a last
    // partial group still yields a sample.
    EXPECT_EQ(out.size(), (in.size() + static_cast<std::size_t>(decimator.factor()) - 1) /
                              static_cast<std::size_t>(decimator.factor()));
    double power = 0;
    // Only the middle half is measured, away from the filter's start-up and its flushed tail;
    // dividing by 0.5, the mean power of a unit sine, makes an unchanged tone read 0 dB.
    for (std::size_t n = out.size() / 4; n < 3 * out.size() / 4; ++n) power += out[n] * out[n];
    return 10 * std::log10(power / static_cast<double>(out.size() / 2) / 0.5);
}

TEST(Decimator, KeepsTheToneBandAndStopsWhatWouldFoldIntoIt) {
    for (const int rate : {16000, 22050, 44100, 48000}) {
        SCOPED_TRACE(rate);
        EXPECT_NEAR(GainAt(rate, 300), 0.0, 0.1);
        EXPECT_NEAR(GainAt(rate, 2500), 0.0, 0.2);
        const double working = Decimator(rate).outputRate();
        // A tone above the working rate's Nyquist would land at working - hz, inside the band.
        EXPECT_LT(GainAt(rate, working - 2500), -50.0);
    }
    // At 8 kHz nothing is decimated, and 48 kHz comes down to the same 8 kHz working rate.
    EXPECT_EQ(Decimator(8000).factor(), 1);
    EXPECT_EQ(Decimator(48000).outputRate(), 8000.0);
}

// Each series term carries e^-x, so the sum stays near 1/sqrt(2πx) even at x = 200 instead of
// growing like I0 itself; the tolerance grows with x.
TEST(Levels, LogBesselI0MatchesItsSeries) {
    for (const double x : {0.0, 0.5, 2.0, 3.7, 3.8, 10.0, 40.0, 200.0}) {
        // log I0(x) = x + log(sum of e^-x (x/2)^2k / k!^2), summed in logs.
        double sum = 0, term = std::exp(-x);
        // The terms peak near k = x/2, 100 at x = 200, and fall fast after it, so 2000 terms leave
        // nothing that counts.
        for (int k = 0; k < 2000; ++k) {
            sum += term;
            term *= (x / 2) * (x / 2) / ((k + 1.0) * (k + 1.0));
        }
        EXPECT_NEAR(LogBesselI0(x), x + std::log(sum), 1e-6 * std::max(1.0, x)) << x;
    }
}

TEST(Morse, CodesAreDistinctAndBeaconCharactersComeFirst) {
    std::set<std::string_view> codes;
    for (const MorseSymbol& symbol : MorseAlphabet()) codes.insert(symbol.code);
    EXPECT_EQ(codes.size(), MorseAlphabet().size());
    const std::string hex = "0123456789ABCDEF";
    // The sixteen hex digits must hold indices 0 to 15, in order.
    for (std::size_t i = 0; i < hex.size(); ++i) EXPECT_EQ(MorseIndex(hex[i]), static_cast<int>(i));
    EXPECT_EQ(MorseCode('s'), "...");
    // S is three one-unit dots with two one-unit gaps, 5 units; 0 is five three-unit dashes with
    // four gaps, 19: inner gaps count, the gap after the letter does not.
    EXPECT_EQ(MorseUnits(MorseCode('S')), 5);
    EXPECT_EQ(MorseUnits(MorseCode('0')), 19);
    EXPECT_EQ(MorseIndex('#'), -1);
}

TEST(TestKeyer, KeysStandardTiming) {
    std::mt19937 random(1);
    const auto keyed = testing::Key("ET  A", {20, 0}, 1.0, random);
    // At 20 wpm one unit is 1.2 / 20 = 0.06 s.
    const double unit = 0.06;
    // E, T and A's dot and dash make four marks; the doubled space still gives a single seven-unit
    // gap and two words.
    ASSERT_EQ(keyed.marks.size(), 4u);
    EXPECT_NEAR(keyed.marks[0].second - keyed.marks[0].first, unit, 1e-9);      // E
    EXPECT_NEAR(keyed.marks[1].first - keyed.marks[0].second, 3 * unit, 1e-9);  // letter gap
    EXPECT_NEAR(keyed.marks[1].second - keyed.marks[1].first, 3 * unit, 1e-9);  // T
    EXPECT_NEAR(keyed.marks[2].first - keyed.marks[1].second, 7 * unit, 1e-9);  // word gap
    ASSERT_EQ(keyed.words.size(), 2u);
    EXPECT_EQ(keyed.words[1].text, "A");
}

TEST(TestKeyer, NoiseHasTheLevelItsSnrAsks) {
    testing::Channel channel;
    channel.snrDb = -10;
    // Noise alone is rendered, so all the measured power is noise and the SNR is reckoned against
    // the channel's own signal amplitude.
    const auto noise = testing::Noise(20, channel);
    double power = 0;
    for (const float x : noise) power += x * x;
    power /= static_cast<double>(noise.size());
    // P / (N0 x 2500) with P = A^2 / 2 and N0 = variance / (rate / 2).
    const double snr =
        (channel.amplitude * channel.amplitude / 2) / (power / (channel.sampleRate / 2) * 2500);
    EXPECT_NEAR(10 * std::log10(snr), -10.0, 0.1);
}

}  // namespace
}  // namespace kestrin::cwaudio
