#include "cwaudio/tone_tracker.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace kestrin::cwaudio {

namespace {

constexpr double LowestToneHz = 300;
constexpr double HighestToneHz = 2500;
constexpr double NoiseReachHz = 400;  // noise is measured this far either side of the tone
constexpr double NoiseGapHz = 60;     // ... but not this close to it (the keying's sidebands)
constexpr int SmoothBins = 2;         // a keyed tone at 12-35 wpm is about +-8 Hz wide
constexpr int StepBins = 2;           // drift allowed per block without the jump cost
constexpr double StepCost = 0.05;     // per bin moved
constexpr double JumpCost = 2.0;      // to anywhere
constexpr double PresentScore = 0.8;

std::size_t PowerOfTwoAtLeast(double n) {
    std::size_t size = 256;
    while (static_cast<double>(size) < n) size *= 2;
    return size;
}

double Median(std::vector<double> values) {
    if (values.empty()) return 0;
    const auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
    std::nth_element(values.begin(), middle, values.end());
    return *middle;
}

}  // namespace

ToneTracker::ToneTracker(double workingRate, std::size_t blockSamples)
    : fft_(PowerOfTwoAtLeast(workingRate / 4)),
      binHz_(workingRate / static_cast<double>(fft_.size())),
      blockSamples_(blockSamples),
      firstBin_(static_cast<std::size_t>(std::max(1.0, (LowestToneHz - NoiseReachHz) / binHz_))),
      searchLo_(static_cast<std::size_t>(std::ceil(LowestToneHz / binHz_))),
      searchHi_(static_cast<std::size_t>(std::floor(HighestToneHz / binHz_))),
      lastBin_(std::min(fft_.size() / 2 - 1,
                        static_cast<std::size_t>((HighestToneHz + NoiseReachHz) / binHz_))),
      window_(fft_.size()),
      scratch_(fft_.size()) {
    if (firstBin_ < 1) firstBin_ = 1;
    for (std::size_t n = 0; n < window_.size(); ++n) {
        window_[n] = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * static_cast<double>(n) /
                                          static_cast<double>(window_.size()));
        windowPower_ += window_[n] * window_[n];
    }
}

ToneTracker::Block& ToneTracker::BlockAt(std::size_t block) {
    while (firstKept_ + blocks_.size() <= block)
        blocks_.push_back({std::vector<double>(lastBin_ - firstBin_ + 1, 0.0), 0});
    return blocks_[block - firstKept_];
}

void ToneTracker::AddSegments(std::size_t start, const float* first, const float* second) {
    // Two real segments in one complex transform: the first as the real part, the second as the
    // imaginary part, parted again by the transform's symmetry.
    for (std::size_t n = 0; n < scratch_.size(); ++n)
        scratch_[n] = {first[n] * window_[n], second ? second[n] * window_[n] : 0.0};
    fft_.Forward(scratch_);
    const std::size_t size = scratch_.size();
    for (int which = 0; which < (second ? 2 : 1); ++which) {
        const std::size_t segmentStart = start + static_cast<std::size_t>(which) * hopSamples();
        const std::size_t block = (segmentStart + size / 2) / blockSamples_;
        if (block < firstKept_) continue;
        Block& target = BlockAt(block);
        for (std::size_t bin = firstBin_; bin <= lastBin_; ++bin) {
            const std::complex<double> z = scratch_[bin], mirror = std::conj(scratch_[size - bin]);
            const std::complex<double> x =
                which == 0 ? (z + mirror) / 2.0 : (z - mirror) / std::complex<double>(0, 2);
            target.power[bin - firstBin_] += std::norm(x);
        }
        ++target.segments;
    }
}

std::vector<double> ToneTracker::Neighbourhood(std::size_t block, int& segments) const {
    std::vector<double> sum(lastBin_ - firstBin_ + 1, 0.0);
    segments = 0;
    for (std::size_t b = block == 0 ? 0 : block - 1; b <= block + 1; ++b) {
        if (b < firstKept_ || b >= firstKept_ + blocks_.size()) continue;
        const Block& source = blocks_[b - firstKept_];
        for (std::size_t i = 0; i < sum.size(); ++i) sum[i] += source.power[i];
        segments += source.segments;
    }
    return sum;
}

void ToneTracker::Advance(std::size_t block) {
    Column column;
    column.raw = Neighbourhood(block, column.segments);
    const std::size_t count = searchHi_ - searchLo_ + 1;
    column.spectrum.resize(count);
    for (std::size_t i = 0; i < count; ++i) {
        double sum = 0;
        const std::size_t bin = searchLo_ + i;
        for (std::size_t b = bin - SmoothBins; b <= bin + SmoothBins; ++b)
            sum += column.raw[b - firstBin_];
        column.spectrum[i] = sum;
    }
    column.median = Median(column.spectrum);
    column.value.resize(count);
    column.from.resize(count);
    const Column* previous = columns_.empty() ? nullptr : &columns_.back();
    double previousBest = 0;
    int previousTop = 0;
    if (previous) {
        const auto top = std::max_element(previous->value.begin(), previous->value.end());
        previousBest = *top;
        previousTop = static_cast<int>(top - previous->value.begin());
    }
    for (std::size_t i = 0; i < count; ++i) {
        const double score = column.median > 0 ? column.spectrum[i] / column.median - 1 : 0;
        double best = 0;
        int from = static_cast<int>(i);
        if (previous) {
            best = previousBest - JumpCost;
            from = previousTop;
            const int lo = std::max(0, static_cast<int>(i) - StepBins);
            const int hi = std::min(static_cast<int>(count) - 1, static_cast<int>(i) + StepBins);
            for (int j = lo; j <= hi; ++j) {
                const double candidate = previous->value[static_cast<std::size_t>(j)] -
                                         StepCost * std::abs(j - static_cast<int>(i));
                if (candidate > best) {
                    best = candidate;
                    from = j;
                }
            }
        }
        column.value[i] = score + best;
        column.from[i] = from;
    }
    // Only differences matter; keeping the best at 0 keeps the numbers small over hours.
    const double top = *std::max_element(column.value.begin(), column.value.end());
    for (double& value : column.value) value -= top;
    columns_.push_back(std::move(column));
    while (columns_.size() > 2) columns_.pop_front();
    ++advanced_;
}

bool ToneTracker::CanDecide(std::size_t completeBlocks, bool ending) const {
    if (decided_ >= completeBlocks) return false;
    return ending || completeBlocks >= decided_ + 3;
}

BlockTone ToneTracker::Decide(std::size_t completeBlocks, bool ending) {
    const std::size_t block = decided_;
    while (advanced_ <= block + 1 && advanced_ < completeBlocks) Advance(advanced_);
    // The decided block's column is the older of the two when the next one was added.
    const bool haveNext = advanced_ > block + 1;
    const Column& column = haveNext ? columns_.front() : columns_.back();
    std::size_t i = 0;
    if (haveNext) {
        const Column& next = columns_.back();
        const auto top = std::max_element(next.value.begin(), next.value.end());
        i = static_cast<std::size_t>(next.from[static_cast<std::size_t>(top - next.value.begin())]);
    } else {
        i = static_cast<std::size_t>(std::max_element(column.value.begin(), column.value.end()) -
                                     column.value.begin());
    }
    (void)ending;

    BlockTone tone;
    // Between bins: the top of a parabola through the bin and its neighbours.
    double offset = 0;
    if (i > 0 && i + 1 < column.spectrum.size()) {
        const double left = column.spectrum[i - 1], centre = column.spectrum[i],
                     right = column.spectrum[i + 1];
        const double curve = left - 2 * centre + right;
        if (curve < 0) offset = std::clamp(0.5 * (left - right) / curve, -0.5, 0.5);
    }
    tone.hz = (static_cast<double>(searchLo_ + i) + offset) * binHz_;
    tone.score = column.median > 0 ? column.spectrum[i] / column.median - 1 : 0;
    tone.present = tone.score > PresentScore;

    std::vector<double> beside;
    for (std::size_t bin = firstBin_; bin <= lastBin_; ++bin) {
        const double distance = std::abs(static_cast<double>(bin) * binHz_ - tone.hz);
        if (distance >= NoiseGapHz && distance <= NoiseReachHz)
            beside.push_back(column.raw[bin - firstBin_]);
    }
    if (column.segments > 0 && !beside.empty()) {
        // The median of a sum of k exponential powers is about (1 - 1/(3k)) of its mean.
        const double k = column.segments;
        const double perSegment = Median(beside) / (k * (1 - 1 / (3 * k)));
        tone.noisePower = perSegment / windowPower_;
    }

    ++decided_;
    while (firstKept_ + 1 < decided_ && !blocks_.empty()) {
        blocks_.pop_front();
        ++firstKept_;
    }
    return tone;
}

}  // namespace kestrin::cwaudio
