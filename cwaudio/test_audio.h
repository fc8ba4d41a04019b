#pragma once
// Generated CW for the tests and the benchmarks: a machine keyer with the standard 1/3/7-unit
// timing and raised-cosine edges, and a channel that adds white noise at a given SNR, fading and
// drift. The noise is seeded and drawn by our own Box-Muller over std::mt19937, so that the same
// seed gives the same audio with every standard library.
//
// SNR is P_keydown / (N0 x 2500 Hz): the mean power of the clean tone while the key is down over
// the power of the white noise in 2.5 kHz. With fading it is the SNR at the fade's peak.
#include <cstdint>
#include <functional>
#include <random>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kestrin::cwaudio::testing {

struct KeyedWord {
    std::string text;
    double startSeconds = 0;
    double endSeconds = 0;  // the end of its last element
};

struct KeyedText {
    std::vector<std::pair<double, double>> marks;  // key-down intervals, seconds
    std::vector<KeyedWord> words;
    double endSeconds = 0;  // the end of the last element
};

struct KeyingStyle {
    double wordsPerMinute = 20;
    double jitter = 0;  // standard deviation of each element's and gap's length, as a fraction
};

// Keys the text from startSeconds on: characters the alphabet knows, blanks and line breaks as
// word gaps (a run of them counts once).
KeyedText Key(std::string_view text, const KeyingStyle& style, double startSeconds,
              std::mt19937& random);

struct Channel {
    double sampleRate = 8000;
    double toneHz = 700;
    double driftHzPerSecond = 0;  // the tone moves linearly, through toneHz at mid-recording
    double fadeDepthDb = 0;       // 0: no fading; else the gain swings from 0 dB down to -depth
    double fadeHz = 0.1;
    double snrDb = 100;  // above 90: no noise at all
    double amplitude = 0.5;
    double riseSeconds = 0.005;
    std::uint32_t seed = 1;
    // Where set, the tone at each moment instead of toneHz and the drift: Doppler, retuning.
    std::function<double(double seconds)> toneAt;
    // Samples before this moment are exact zeros, noise included: a sound card not yet open.
    double silentUntilSeconds = 0;
};

// Another signal in the passband: a steady carrier (no keyed text) or another keyed signal,
// with its power relative to the beacon's key-down power, heard from `fromSeconds` to
// `toSeconds`.
struct OtherSignal {
    const KeyedText* keyed = nullptr;
    double toneHz = 750;
    double relativeDb = 0;
    double fromSeconds = 0;
    double toSeconds = 1e9;
};

// The keyed text as audio of the given length, with the other signals added.
std::vector<float> Render(const KeyedText& keyed, double durationSeconds, const Channel& channel,
                          std::span<const OtherSignal> others = {});

// White noise alone, at the level Render() would add for the channel's SNR.
std::vector<float> Noise(double durationSeconds, const Channel& channel);

// Random frame lines as the beacon sends them ("S1 5A 8C 8B 8D"), S1 and S2 in turn.
std::vector<std::string> RandomFrames(int count, std::mt19937& random);

// A neighbour's traffic: `count` words of 3-6 random letters, or with `hexGroups` groups of two
// hexadecimal digits, 3-5 to a line, as a beacon's bytes look without their tag.
std::string RandomTraffic(int count, bool hexGroups, std::mt19937& random);

// A Gaussian draw that is the same on every standard library.
class Gaussian {
  public:
    explicit Gaussian(std::uint32_t seed) : random_(seed) {}
    double operator()();

  private:
    std::mt19937 random_;
    double spare_ = 0;
    bool haveSpare_ = false;
};

}  // namespace kestrin::cwaudio::testing
