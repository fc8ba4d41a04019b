/*
 * Builds synthetic CW audio for tests. Key turns text into key-down intervals and word spans using
 * 1/3/7-unit timing with optional jitter. Render starts from Noise at the channel's SNR, adds the
 * beacon tone (linear drift or a toneAt phase table, optional fading), then any other carriers or
 * keyed signals, and finally zeroes the leading silence. Jitter is drawn from the caller's mt19937
 * and noise from a Gaussian seeded by the channel, so equal seeds reproduce equal samples.
 * RandomFrames and RandomTraffic supply text to key.
 */
#include "cwaudio/test_audio.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>

#include "cwaudio/morse.h"

namespace kestrin::cwaudio::testing {

namespace {

constexpr double ReferenceBandHz = 2500;

double Uniform(std::mt19937& random) {
    // Adding 0.5 before dividing by 2^32 keeps the result strictly inside (0, 1), so the logarithm
    // in the Box-Muller step never sees zero; a draw of 0 gives 0.5/4294967296.
    return (static_cast<double>(random()) + 0.5) / 4294967296.0;
}

// Seconds of one unit at the given speed (PARIS timing: 50 units a word).
double UnitSeconds(double wordsPerMinute) {
    // One word is 50 units, so a unit lasts 60 / (50 x wpm) = 1.2 / wpm seconds; at 20 wpm that is
    // 0.06 s.
    return 1.2 / wordsPerMinute;
}

double NoiseSigma(const Channel& channel) {
    const double keyDownPower = channel.amplitude * channel.amplitude / 2;
    // A sine of amplitude A has power A^2/2. N0 is that power over the linear SNR times 2500 Hz,
    // and white noise up to Nyquist has power N0 x rate / 2. With A = 0.5, 0 dB and 8000 Hz: N0 =
    // 5e-5 and sigma = sqrt(0.2), about 0.447.
    const double n0 = keyDownPower / (std::pow(10.0, channel.snrDb / 10) * ReferenceBandHz);
    return std::sqrt(n0 * channel.sampleRate / 2);
}

}  // namespace

double Gaussian::operator()() {
    // Each pair of uniforms yields two independent draws; the sine one is kept for the next call.
    if (haveSpare_) {
        haveSpare_ = false;
        return spare_;
    }
    const double radius = std::sqrt(-2 * std::log(Uniform(random_)));
    const double angle = 2 * std::numbers::pi * Uniform(random_);
    spare_ = radius * std::sin(angle);
    haveSpare_ = true;
    return radius * std::cos(angle);
}

KeyedText Key(std::string_view text, const KeyingStyle& style, double startSeconds,
              std::mt19937& random) {
    // Seeded from one draw of the caller's generator, so the same generator state gives the same
    // jitter.
    Gaussian gaussian(static_cast<std::uint32_t>(random()));
    const double unit = UnitSeconds(style.wordsPerMinute);
    auto span = [&](double units) {
        // The 0.3 floor stops a large negative draw from making an element or gap zero or
        // negative; with jitter 0 a span is exactly units x unit.
        return unit * std::max(0.3 * units, units * (1 + style.jitter * gaussian()));
    };
    KeyedText keyed;
    double t = startSeconds;
    bool gapPending = false;
    bool wordOpen = false;
    for (const char c : text) {
        const std::string_view code = MorseCode(c);
        // A character with no code only marks a pending word gap, and only once a word is open, so
        // leading blanks are ignored and a run of blanks counts once.
        if (code.empty()) {
            if (wordOpen) gapPending = true;
            continue;
        }
        // The gap from the previous mark's end is 3 units between characters and 7 after a word
        // gap; elements within a character are 1 unit apart.
        if (wordOpen) t += gapPending ? span(7) : span(3);
        if (!wordOpen || gapPending) {
            // The previous word is closed at its last mark's end before the new word opens at t.
            if (wordOpen) keyed.words.back().endSeconds = keyed.marks.back().second;
            keyed.words.push_back({{}, t, t});
        }
        gapPending = false;
        wordOpen = true;
        keyed.words.back().text += c;
        for (std::size_t i = 0; i < code.size(); ++i) {
            if (i > 0) t += span(1);
            const double length = span(code[i] == '-' ? 3 : 1);
            keyed.marks.emplace_back(t, t + length);
            t += length;
        }
    }
    if (!keyed.words.empty()) keyed.words.back().endSeconds = keyed.marks.back().second;
    // Text with no keyable character gives no marks and ends where it started.
    keyed.endSeconds = keyed.marks.empty() ? startSeconds : keyed.marks.back().second;
    return keyed;
}

std::vector<float> Noise(double durationSeconds, const Channel& channel) {
    const auto count =
        static_cast<std::size_t>(std::max(0.0, durationSeconds * channel.sampleRate));
    std::vector<float> samples(count, 0.0f);
    if (channel.snrDb > 90) return samples;
    Gaussian gaussian(channel.seed);
    const double sigma = NoiseSigma(channel);
    for (float& sample : samples) sample = static_cast<float>(sigma * gaussian());
    return samples;
}

namespace {

// Adds one keyed (or, without marks, steady) tone; phaseAt gives its phase at each moment.
void AddTone(std::vector<float>& samples, const std::vector<std::pair<double, double>>& marks,
             double rate, double amplitude, double riseSeconds,
             const std::function<double(double)>& phaseAt,
             const std::function<double(double)>& gainAt) {
    for (const auto& [start, end] : marks) {
        // Sample indices run from the first at or after start up to ceil(end x rate), exclusive,
        // clipped to the buffer, so marks past the recording are cut off.
        const auto first = static_cast<std::size_t>(std::ceil(std::max(0.0, start) * rate));
        const auto last = std::min(samples.size(), static_cast<std::size_t>(std::ceil(end * rate)));
        for (std::size_t n = first; n < last; ++n) {
            const double t = static_cast<double>(n) / rate;
            // The ramp is measured from the nearer end, so a mark shorter than twice riseSeconds
            // never reaches full amplitude.
            const double edge = std::min(t - start, end - t);
            double envelope = 1;
            if (edge < riseSeconds)
                envelope = 0.5 - 0.5 * std::cos(std::numbers::pi * edge / riseSeconds);
            samples[n] +=
                static_cast<float>(amplitude * envelope * gainAt(t) * std::sin(phaseAt(t)));
        }
    }
}

// The phase of a tone whose frequency follows toneAt, integrated sample by sample.
std::function<double(double)> IntegratedPhase(const std::function<double(double)>& toneAt,
                                              double rate, double durationSeconds) {
    // Entry n holds the summed phase steps 2 pi f(k/rate)/rate for k < n, wrapped to one turn. The
    // shared table outlives this call inside the returned lambda, which rounds t to the nearest
    // sample and clamps to the last entry.
    auto phases = std::make_shared<std::vector<double>>(
        static_cast<std::size_t>(durationSeconds * rate) + 2, 0.0);
    double phase = 0;
    for (std::size_t n = 0; n < phases->size(); ++n) {
        (*phases)[n] = phase;
        phase =
            std::fmod(phase + 2 * std::numbers::pi * toneAt(static_cast<double>(n) / rate) / rate,
                      2 * std::numbers::pi);
    }
    return [phases, rate](double t) {
        const auto n =
            std::min(phases->size() - 1, static_cast<std::size_t>(std::llround(t * rate)));
        return (*phases)[n];
    };
}

}  // namespace

std::vector<float> Render(const KeyedText& keyed, double durationSeconds, const Channel& channel,
                          std::span<const OtherSignal> others) {
    std::vector<float> samples = Noise(durationSeconds, channel);
    const double rate = channel.sampleRate;
    const double middle = durationSeconds / 2;
    // The oscillator runs on between elements, as a keyed transmitter's does.
    std::function<double(double)> phaseAt = [&](double t) {
        // This phase integrates toneHz + drift x (t - middle) from 0, so the frequency passes
        // through toneHz at mid-recording and the phase is 0 at t = 0.
        const double offset = t - middle;
        return 2 * std::numbers::pi *
               (channel.toneHz * t +
                channel.driftHzPerSecond * (offset * offset - middle * middle) / 2);
    };
    if (channel.toneAt) phaseAt = IntegratedPhase(channel.toneAt, rate, durationSeconds);
    auto gainAt = [&](double t) {
        if (channel.fadeDepthDb <= 0) return 1.0;
        // The fade runs from 0 dB at t = 0 down to -depth half a period later; with 20 dB at 0.1
        // Hz the gain at 5 s is 10^(-1) = 0.1.
        const double db =
            -channel.fadeDepthDb / 2 * (1 - std::cos(2 * std::numbers::pi * channel.fadeHz * t));
        return std::pow(10.0, db / 20);
    };
    AddTone(samples, keyed.marks, rate, channel.amplitude, channel.riseSeconds, phaseAt, gainAt);
    for (const OtherSignal& other : others) {
        std::vector<std::pair<double, double>> marks;
        if (other.keyed) {
            // Only marks lying wholly inside the other signal's window are kept, so no element is
            // cut mid-way.
            for (const auto& [start, end] : other.keyed->marks)
                if (start >= other.fromSeconds && end <= other.toSeconds)
                    marks.emplace_back(start, end);
        } else {
            // Without keyed text the signal is one long mark covering its window, clipped to the
            // recording.
            marks.emplace_back(other.fromSeconds, std::min(other.toSeconds, durationSeconds));
        }
        const double hz = other.toneHz;
        AddTone(
            samples, marks, rate, channel.amplitude * std::pow(10.0, other.relativeDb / 20),
            channel.riseSeconds,
            [hz](double t) { return 2 * std::numbers::pi * std::fmod(hz * t, 1.0); },
            [](double) { return 1.0; });
    }
    const auto silent =
        std::min(samples.size(), static_cast<std::size_t>(channel.silentUntilSeconds * rate));
    // Zeroing comes last, so noise and every tone are silent before this moment.
    std::fill(samples.begin(), samples.begin() + static_cast<std::ptrdiff_t>(silent), 0.0f);
    return samples;
}

std::vector<std::string> RandomFrames(int count, std::mt19937& random) {
    static constexpr char Hex[] = "0123456789ABCDEF";
    std::vector<std::string> frames;
    for (int i = 0; i < count; ++i) {
        // Lines alternate S1 and S2 by index; each random byte is then written as two hex digits,
        // high nibble first.
        std::string frame = i % 2 == 0 ? "S1" : "S2";
        for (int byte = 0; byte < 4; ++byte) {
            const auto value = random() & 0xFFu;
            frame += ' ';
            frame += Hex[value >> 4];
            frame += Hex[value & 0xFu];
        }
        frames.push_back(frame);
    }
    return frames;
}

}  // namespace kestrin::cwaudio::testing

namespace kestrin::cwaudio::testing {

std::string RandomTraffic(int count, bool hexGroups, std::mt19937& random) {
    static constexpr char Hex[] = "0123456789ABCDEF";
    std::string text;
    for (int i = 0; i < count; ++i) {
        if (hexGroups) {
            text += Hex[random() % 16];
            text += Hex[random() % 16];
            // Every fourth group ends a line.
            text += i % 4 == 3 ? '\n' : ' ';
        } else {
            // Each word has 3 to 6 uppercase letters.
            const int length = 3 + static_cast<int>(random() % 4);
            for (int k = 0; k < length; ++k) text += static_cast<char>('A' + random() % 26);
            text += ' ';
        }
    }
    return text;
}

}  // namespace kestrin::cwaudio::testing
