/*
 * Decimates by a whole factor with a windowed-sinc filter whose taps sum to one. Input that later
 * outputs still need is kept in pending_ between calls. Feed makes one output for every factor
 * input samples once a full window is present. Finish pads with zeros, keeps only as many outputs
 * as the input accounts for, and resets, so a new stream can follow.
 */
#include "cwaudio/decimator.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace kestrin::cwaudio {

namespace {

constexpr int LowestWorkingRate = 8000;
constexpr int TapsPerFactor = 16;

}  // namespace

// At 44100 Hz the factor is 5 (44100 / 8000, rounded down), for 8820 Hz; any rate below 16000 Hz
// gets factor 1 and passes through unchanged.
Decimator::Decimator(int inputRate)
    : factor_(std::max(1, inputRate / LowestWorkingRate)),
      outputRate_(static_cast<double>(inputRate) / factor_) {
    if (factor_ == 1) return;
    // At factor 5 this gives 81 taps, with a middle of 40 and a cutoff of 0.1 of the input rate.
    const int count = TapsPerFactor * factor_ + 1;
    const int middle = count / 2;
    const double cutoff = 0.5 / factor_;  // of the input rate: the working rate's Nyquist
    double sum = 0;
    for (int i = 0; i < count; ++i) {
        const double x = i - middle;
        const double sinc =
            x == 0 ? 2 * cutoff
                   : std::sin(2 * std::numbers::pi * cutoff * x) / (std::numbers::pi * x);
        const double phase = 2 * std::numbers::pi * i / (count - 1);
        const double blackman = 0.42 - 0.5 * std::cos(phase) + 0.08 * std::cos(2 * phase);
        taps_.push_back(static_cast<float>(sinc * blackman));
        sum += sinc * blackman;
    }
    for (float& tap : taps_) tap = static_cast<float>(tap / sum);
    // Zeros before the first sample centre the filter on it.
    pending_.assign(static_cast<std::size_t>(middle), 0.0f);
}

void Decimator::Feed(std::span<const float> input, std::vector<float>& out) {
    if (factor_ == 1) {
        out.insert(out.end(), input.begin(), input.end());
        return;
    }
    inputCount_ += input.size();
    pending_.insert(pending_.end(), input.begin(), input.end());
    const std::size_t count = taps_.size();
    const auto step = static_cast<std::size_t>(factor_);
    std::size_t start = 0;
    for (; start + count <= pending_.size(); start += step) {
        float sum = 0;
        for (std::size_t i = 0; i < count; ++i) sum += taps_[i] * pending_[start + i];
        out.push_back(sum);
        ++outputCount_;
    }
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(start));
}

void Decimator::Finish(std::vector<float>& out) {
    if (factor_ == 1) return;
    // Zeros past the end complete the last outputs; only as many as the input had samples for.
    const auto step = static_cast<std::size_t>(factor_);
    // One output is due per factor input samples, rounded up: 11 inputs at factor 5 give 3.
    const std::size_t wanted = (inputCount_ + step - 1) / step;
    const std::size_t made = outputCount_;
    std::vector<float> tail;
    Feed(std::vector<float>(taps_.size(), 0.0f), tail);
    tail.resize(std::min(tail.size(), wanted > made ? wanted - made : 0));
    out.insert(out.end(), tail.begin(), tail.end());
    // Puts the leading zeros back, so the next stream is centred as the first was.
    pending_.assign(taps_.size() / 2, 0.0f);
    inputCount_ = 0;
    outputCount_ = 0;
}

}  // namespace kestrin::cwaudio
