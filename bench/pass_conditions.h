#pragma once
// What a real pass brings beside white noise, as generated test audio for the sensitivity
// benchmark: carriers and other signals in the passband, Doppler and retuning, fades, changes
// of speed, and audio far cleaner or quieter than a receiver's.
#include <cstdint>
#include <string>
#include <vector>

namespace kestrin::bench {

struct ConditionAudio {
    std::vector<std::string> frames;       // the beacon's frames: to be copied exactly
    std::vector<std::string> otherFrames;  // another beacon's: right, but not the ones counted
    std::vector<float> audio;
    int rate = 8000;
};

// The condition sets by name, each with the levels it is measured at: a sweep, or one level of
// its own (noiseless audio, +40 dB).
struct Condition {
    std::string name;
    std::vector<double> ownLevels;  // empty: the benchmark's sweep of levels
};
const std::vector<Condition>& PassConditions();
bool IsPassCondition(const std::string& name);

// One recording of `framesPerRecording` frames of the set at the level (SNR in 2.5 kHz; above
// 90, no noise at all), seeded by the set, the level and the index.
ConditionAudio MakeCondition(const std::string& name, double level, int index,
                             int framesPerRecording, std::uint32_t seed);

}  // namespace kestrin::bench
