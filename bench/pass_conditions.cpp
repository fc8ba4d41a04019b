/*
 * Builds the generated test audio for each named pass condition. MakeCondition seeds one
 * std::mt19937, draws the beacon's frames and keys them. For the speeds_ sets it keys them in
 * blocks at changing speeds. It then adds, by name, other signals, a tone-over-time curve or a
 * fade to the channel before rendering. The curve helpers precompute tables held by shared_ptr, so
 * the returned functions stay valid when copied. All draws come from that one generator in a fixed
 * order, so reordering any draw changes every recording made from the same seed.
 */
#include "bench/pass_conditions.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>

#include "cwaudio/test_audio.h"

namespace kestrin::bench {

namespace {

namespace cw = kestrin::cwaudio::testing;

// Default speed, cycled by index: index 4 gives Speeds[1], 22.5 wpm.
constexpr double Speeds[] = {20, 22.5, 25};
constexpr double BeaconHz = 700;
constexpr double LeadSeconds = 2;
// The single level of "clean", set well above any level of the sweep.
constexpr double NoiseFree = 100;

std::string Text(const std::vector<std::string>& frames, bool preamble) {
    // Each frame starts its own line, so a text without the preamble begins with a newline; only
    // the first block carries the preamble.
    std::string text = preamble ? "VVV VVV DE QX0QX" : "";
    for (const std::string& frame : frames) text += "\n" + frame;
    return text;
}

double Between(std::mt19937& random, double low, double high) {
    // One of 10001 evenly spaced values from low to high, both ends included: a draw of 5000 in
    // Between(12, 25) gives 12 + 13 * 0.5 = 18.5.
    return low + (high - low) * static_cast<double>(random() % 10001) / 10000;
}

// Blocks of frames keyed one after another at the speeds given in turn, a word gap apart.
cw::KeyedText KeyInBlocks(const std::vector<std::string>& frames, const std::vector<double>& wpm,
                          int framesPerBlock, double start, std::mt19937& random) {
    cw::KeyedText all;
    // With 12 frames and 5 per block, blocks 0, 1 and 2 hold 5, 5 and 2 frames at wpm[0], wpm[1]
    // and wpm[2].
    for (std::size_t first = 0, block = 0; first < frames.size();
         first += static_cast<std::size_t>(framesPerBlock), ++block) {
        const std::vector<std::string> some(
            frames.begin() + static_cast<std::ptrdiff_t>(first),
            frames.begin() + static_cast<std::ptrdiff_t>(std::min(
                                 frames.size(), first + static_cast<std::size_t>(framesPerBlock))));
        const double speed = wpm[block % wpm.size()];
        // A word gap is 7 dots of 1.2 / wpm seconds each: at 20 wpm the block starts 0.42 s after
        // the previous one ends.
        const double at = all.marks.empty() ? start : all.endSeconds + 7 * 1.2 / speed;
        const cw::KeyedText keyed = cw::Key(Text(some, first == 0), {speed, 0}, at, random);
        all.marks.insert(all.marks.end(), keyed.marks.begin(), keyed.marks.end());
        all.words.insert(all.words.end(), keyed.words.begin(), keyed.words.end());
        all.endSeconds = keyed.endSeconds;
    }
    return all;
}

// A pass's Doppler S-curve of +-1 kHz, its steepest slope at the middle, as heard by an
// operator who retunes by 400 Hz whenever the tone leaves a window of 500 Hz around the beacon's
// usual pitch.
std::function<double(double)> DopplerWithRetuning(double peakHzPerSecond, double duration) {
    // The window is 250 Hz each side, and a retune of 400 Hz is smaller than its 500 Hz width, so
    // a retuned tone lands inside it.
    constexpr double Swing = 1000, Retune = 400, Window = 250, Resolution = 0.01;
    const double middle = duration / 2;
    const auto doppler = [=](double t) {
        // The slope of this tanh at the middle is exactly peakHzPerSecond, and the swing tends to
        // ±Swing far from it.
        return Swing * std::tanh((t - middle) * peakHzPerSecond / Swing);
    };
    auto tones = std::make_shared<std::vector<double>>();
    // Starting tuned at doppler(0) puts the tone at BeaconHz at t = 0.
    double tuned = doppler(0);
    // Sampled every 10 ms up to a second past the end, so the closing lookups still fall within
    // the table.
    for (double t = 0; t <= duration + 1; t += Resolution) {
        double tone = BeaconHz + doppler(t) - tuned;
        // At 30 Hz/s the tone moves at most 0.3 Hz per step, so one retune brings it back: 950.3
        // becomes 550.3.
        if (tone > BeaconHz + Window) tuned += Retune;
        if (tone < BeaconHz - Window) tuned -= Retune;
        // Recomputed so the stored tone is the one heard after any retune.
        tone = BeaconHz + doppler(t) - tuned;
        tones->push_back(tone);
    }
    return [tones](double t) {
        // A negative t maps to the first entry, and a t past the table maps to the last.
        const auto i = static_cast<std::size_t>(std::max(0.0, t / Resolution));
        return (*tones)[std::min(i, tones->size() - 1)];
    };
}

// Tuning steps of 100-300 Hz every 12-25 s, kept within 500-1500 Hz.
std::function<double(double)> TuningSteps(double duration, std::mt19937& random) {
    auto steps = std::make_shared<std::vector<std::pair<double, double>>>();
    double tone = 800;
    steps->emplace_back(0, tone);
    for (double t = Between(random, 12, 25); t < duration; t += Between(random, 12, 25)) {
        const double size = Between(random, 100, 300);
        // At 1400 Hz with a 200 Hz step, going up would pass 1500, so the tone steps down to 1200.
        // The 1000 Hz range always leaves one direction open for steps of at most 300 Hz.
        const bool up = tone + size > 1500 ? false : tone - size < 500 ? true : random() % 2 == 0;
        tone += up ? size : -size;
        steps->emplace_back(t, tone);
    }
    return [steps](double t) {
        double hz = steps->front().second;
        // Steps are stored in time order, so the last one at or before t is the tone in force.
        for (const auto& [when, to] : *steps)
            if (when <= t) hz = to;
        return hz;
    };
}

}  // namespace

const std::vector<Condition>& PassConditions() {
    // Built once, on the first call.
    static const std::vector<Condition> conditions{
        {"carrier_0dB_50Hz", {}},
        {"carrier_10dB_150Hz", {}},
        {"neighbour_0dB_letters", {}},
        {"neighbour_0dB_hex", {}},
        {"neighbour_6dB_letters", {}},
        {"neighbour_6dB_hex", {}},
        {"other_beacon_200Hz", {}},
        {"doppler_5Hz/s", {}},
        {"doppler_15Hz/s", {}},
        {"doppler_30Hz/s", {}},
        {"sweep_300Hz_30Hz/s", {}},
        {"tuning_steps", {}},
        {"clean", {NoiseFree, 60, 40}},
        {"tone_before", {}},
        {"silence_before", {}},
        {"fade_0.1Hz_10dB", {}},
        {"fade_0.3Hz_15dB", {}},
        {"fade_0.3Hz_20dB", {}},
        {"fade_1Hz_20dB", {}},
        {"speed_12wpm", {}},
        {"speed_15wpm", {}},
        {"speed_30wpm", {}},
        {"speed_35wpm", {}},
        {"speed_40wpm", {}},
        {"speeds_16_28_20_32", {}},
        {"speeds_30_18_26_14", {}},
    };
    return conditions;
}

bool IsPassCondition(const std::string& name) {
    const auto& all = PassConditions();
    return std::any_of(all.begin(), all.end(), [&](const Condition& c) { return c.name == name; });
}

ConditionAudio MakeCondition(const std::string& name, double level, int index,
                             int framesPerRecording, std::uint32_t seed) {
    std::mt19937 random(seed);
    ConditionAudio made;
    made.frames = cw::RandomFrames(framesPerRecording, random);
    cw::Channel channel;
    channel.snrDb = level;
    channel.seed = seed;
    channel.toneHz = BeaconHz;
    double wpm = Speeds[index % 3];
    double start = LeadSeconds;
    std::vector<cw::OtherSignal> others;
    std::vector<std::unique_ptr<cw::KeyedText>> keptTexts;

    const auto speedAt = name.find("speed_");
    // The name "speed_12wpm" gives 12, because stod stops at "wpm". The speeds_ names don't match
    // at position 0.
    if (speedAt == 0) wpm = std::stod(name.substr(6));
    if (name == "tone_before") {
        // A loud tune-up tone or a carrier left on, at the beacon's pitch or far from it.
        others.push_back({nullptr, index % 2 == 0 ? 1500.0 : BeaconHz, 20, 0.5, 10.5});
        // The beacon's keying starts at 12.5 s instead of LeadSeconds.
        start = 12.5;
    }
    if (name == "silence_before") {
        channel.silentUntilSeconds = 20;
        // Keying starts 2 s after the silence, the same lead as LeadSeconds.
        start = 22;
    }

    cw::KeyedText keyed;
    if (name == "speeds_16_28_20_32" || name == "speeds_30_18_26_14") {
        const std::vector<double> speeds = name == "speeds_16_28_20_32"
                                               ? std::vector<double>{16, 28, 20, 32}
                                               : std::vector<double>{30, 18, 26, 14};
        keyed = KeyInBlocks(made.frames, speeds, 5, start, random);
    } else {
        keyed = cw::Key(Text(made.frames, true), {wpm, 0}, start, random);
    }
    // A 3 s tail follows the last mark. The duration is needed before the tone curves are built,
    // because they are tabulated over it.
    const double duration = keyed.endSeconds + 3;

    if (name == "carrier_0dB_50Hz") others.push_back({nullptr, BeaconHz + 50, 0});
    if (name == "carrier_10dB_150Hz") others.push_back({nullptr, BeaconHz + 150, 10});
    if (name.starts_with("neighbour_")) {
        const bool hex = name.ends_with("_hex");
        const double relative = name.find("_6dB") != std::string::npos ? 6 : 0;
        // The neighbour sits 150–300 Hz above or below the beacon.
        const double away = Between(random, 150, 300) * (random() % 2 == 0 ? 1 : -1);
        auto traffic = std::make_unique<cw::KeyedText>(
            cw::Key(cw::RandomTraffic(hex ? 600 : 300, hex, random), {Between(random, 15, 28), 0},
                    Between(random, 0, 2), random));
        others.push_back({traffic.get(), BeaconHz + away, relative});
        // keptTexts owns the keyed text, so the raw pointer in others stays valid until Render
        // below.
        keptTexts.push_back(std::move(traffic));
    }
    if (name == "other_beacon_200Hz") {
        // Four frames more than the beacon's.
        made.otherFrames = cw::RandomFrames(framesPerRecording + 4, random);
        auto other = std::make_unique<cw::KeyedText>(cw::Key(Text(made.otherFrames, true),
                                                             {Between(random, 18, 26), 0},
                                                             Between(random, 0, 8), random));
        others.push_back({other.get(), BeaconHz + 200, 0});
        keptTexts.push_back(std::move(other));
    }
    if (name.starts_with("doppler_"))
        channel.toneAt = DopplerWithRetuning(std::stod(name.substr(8)), duration);
    if (name == "sweep_300Hz_30Hz/s") {
        const double middle = duration / 2;
        // The slope at the middle is 300 / 10 = 30 Hz/s, the rate the name gives, around 1000 ±
        // 300 Hz.
        channel.toneAt = [middle](double t) { return 1000 + 300 * std::tanh((t - middle) / 10); };
    }
    if (name == "tuning_steps") channel.toneAt = TuningSteps(duration, random);
    if (name.starts_with("fade_")) {
        channel.fadeHz = std::stod(name.substr(5));
        // "fade_0.3Hz_15dB" gives fadeHz 0.3 and, reading after "Hz_", a depth of 15 dB.
        channel.fadeDepthDb = std::stod(name.substr(name.find("Hz_") + 3));
    }
    made.audio = cw::Render(keyed, duration, channel, others);
    return made;
}

}  // namespace kestrin::bench
