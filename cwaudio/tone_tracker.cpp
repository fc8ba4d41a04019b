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
constexpr int DriftStride = 2;        // drifts tried, in bins a block: within the smoothing
constexpr double SteadyShare = 0.2;   // a frequency keyed less than this holds a steady tone
constexpr int StepBins = 16;          // drift allowed per block without the jump cost: 60 Hz/s
constexpr double StepCost = 0.05;     // per bin moved
constexpr double JumpCost = 2.0;      // to anywhere
constexpr double JumpShare = 4;       // ... and this many blocks of the signal left behind
constexpr double TakenCost = 2.0;
constexpr int RetuneBlocks = 4;  // a signal found this recently may be the one a track lost     //
                                 // per block on a signal an earlier track follows
constexpr double PresentScore = 0.8;
constexpr double ShortFrameSeconds = 0.032;  // a unit at 40 wpm: short enough to see keying
// How strong a steady tone must be, in noise powers per short bin, before its steadiness counts
// against it: below that the variance of a few hundred frames says little either way.
constexpr double SteadyNoise = 2.0;
// A steady tone this far above the noise (power per short bin) is taken out before mixing.
constexpr double CarrierNoise = 3.0;
constexpr double CarrierClearHz = 25;  // ... unless it is this close to a signal followed
// A keyed signal's spectrum at 40 wpm, and room for a carrier's skirt beside it.
constexpr double SeparationHz = 100;
constexpr std::size_t MostCarriers = 4;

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
      scratch_(fft_.size()),
      shortFft_(
          std::min(fft_.size() / 2, PowerOfTwoAtLeast(workingRate * ShortFrameSeconds * 0.75))),
      shortWindow_(shortFft_.size()),
      shortBinHz_(workingRate / static_cast<double>(shortFft_.size())),
      shortFirst_(static_cast<std::size_t>(std::max(1.0, std::floor(LowestToneHz / shortBinHz_)))),
      shortLast_(std::min(shortFft_.size() / 2 - 1,
                          static_cast<std::size_t>(std::ceil(HighestToneHz / shortBinHz_)))),
      shortScratch_(shortFft_.size()) {
    if (firstBin_ < 1) firstBin_ = 1;
    for (std::size_t n = 0; n < window_.size(); ++n) {
        window_[n] = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * static_cast<double>(n) /
                                          static_cast<double>(window_.size()));
        windowPower_ += window_[n] * window_[n];
    }
    for (std::size_t n = 0; n < shortWindow_.size(); ++n)
        shortWindow_[n] = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * static_cast<double>(n) /
                                               static_cast<double>(shortWindow_.size()));
}

ToneTracker::Block& ToneTracker::BlockAt(std::size_t block) {
    const std::size_t shortBins = shortLast_ - shortFirst_ + 1;
    while (firstKept_ + blocks_.size() <= block)
        blocks_.push_back({std::vector<double>(lastBin_ - firstBin_ + 1, 0.0), 0,
                           std::vector<std::vector<float>>(shortBins)});
    return blocks_[block - firstKept_];
}

void ToneTracker::AddShortFrames(std::size_t start, const float* samples, std::size_t end) {
    // The short frames that start within the segment's first hop: each segment's own, so that
    // consecutive segments tile the audio with them.
    // They count in the block of the segment they came from, whose middle is at most an
    // eighth of a second from theirs: a block's short frames are then complete exactly when
    // its segments are, however the audio arrived.
    const std::size_t size = shortFft_.size(), hop = size / 2;
    const std::size_t block = (start + segmentSamples() / 2) / blockSamples_;
    for (std::size_t offset = 0; offset < hopSamples(); offset += hop) {
        if (block < firstKept_ || start + offset + size > end) continue;
        for (std::size_t n = 0; n < size; ++n)
            shortScratch_[n] = samples[offset + n] * shortWindow_[n];
        shortFft_.Forward(shortScratch_);
        Block& target = BlockAt(block);
        for (std::size_t bin = shortFirst_; bin <= shortLast_; ++bin)
            target.shortPower[bin - shortFirst_].push_back(
                static_cast<float>(std::norm(shortScratch_[bin])));
    }
}

std::vector<double> ToneTracker::KeyedShare(std::size_t block,
                                            std::vector<double>& steadyHz) const {
    const std::size_t shortBins = shortLast_ - shortFirst_ + 1;
    std::vector<std::vector<float>> powers(shortBins);
    for (std::size_t b = block == 0 ? 0 : block - 1; b <= block + 1; ++b) {
        if (b < firstKept_ || b >= firstKept_ + blocks_.size()) continue;
        const Block& source = blocks_[b - firstKept_];
        for (std::size_t i = 0; i < shortBins; ++i)
            powers[i].insert(powers[i].end(), source.shortPower[i].begin(),
                             source.shortPower[i].end());
    }
    const std::size_t count = searchHi_ - searchLo_ + 1;
    std::vector<double> share(count, 1.0);
    const std::size_t frames = powers[0].size();
    if (frames < 8) return share;
    std::vector<double> mean(shortBins), low(shortBins);
    for (std::size_t i = 0; i < shortBins; ++i) {
        double sum = 0;
        for (const float p : powers[i]) sum += p;
        mean[i] = sum / static_cast<double>(frames);
        const auto fifth = powers[i].begin() + static_cast<std::ptrdiff_t>(frames / 5);
        std::nth_element(powers[i].begin(), fifth, powers[i].end());
        low[i] = *fifth;
    }
    const double noise = Median(mean);
    if (noise <= 0) return share;
    // The lower fifth of a bin of noise alone lies at about a fifth of its mean (exponential
    // powers); what the bin's lower fifth holds above that is a tone that is never keyed up.
    constexpr double NoiseLowFifth = 0.223;  // -ln(0.8)
    std::vector<double> byShortBin(shortBins);
    for (std::size_t i = 0; i < shortBins; ++i) {
        const double above = std::max(0.0, mean[i] - noise);
        const double steady = std::clamp(low[i] - NoiseLowFifth * noise, 0.0, above);
        const double keyed = 1 - steady / (above + SteadyNoise * noise);
        byShortBin[i] = keyed * keyed;
        // The lower fifth of a strong steady tone dips below the tone by its beat with the
        // noise, so even a plain carrier keeps some keyed share: one found steady has none.
        if (steady > CarrierNoise * noise && keyed < 0.6) {
            byShortBin[i] = 0;
            steadyHz.push_back(static_cast<double>(shortFirst_ + i) * shortBinHz_);
        }
    }
    for (std::size_t i = 0; i < count; ++i) {
        const double at = static_cast<double>(searchLo_ + i) * binHz_ / shortBinHz_ -
                          static_cast<double>(shortFirst_);
        const auto lowBin = static_cast<std::size_t>(
            std::clamp(std::floor(at), 0.0, static_cast<double>(shortBins - 2)));
        const double part = std::clamp(at - static_cast<double>(lowBin), 0.0, 1.0);
        share[i] = byShortBin[lowBin] * (1 - part) + byShortBin[lowBin + 1] * part;
    }
    return share;
}

void ToneTracker::AddSegments(std::size_t start, const float* first, const float* second,
                              std::size_t end) {
    // Two real segments in one complex transform: the first as the real part, the second as the
    // imaginary part, parted again by the transform's symmetry.
    for (std::size_t n = 0; n < scratch_.size(); ++n)
        scratch_[n] = {first[n] * window_[n], second ? second[n] * window_[n] : 0.0};
    fft_.Forward(scratch_);
    const std::size_t size = scratch_.size();
    for (int which = 0; which < (second ? 2 : 1); ++which) {
        const std::size_t segmentStart = start + static_cast<std::size_t>(which) * hopSamples();
        const std::size_t block = (segmentStart + size / 2) / blockSamples_;
        SpectrumRow* row = keepSpectra_ ? &spectra_.emplace_back() : nullptr;
        if (row) {
            const double rate = binHz_ * static_cast<double>(size);
            row->seconds =
                (static_cast<double>(segmentStart) + static_cast<double>(size) / 2) / rate;
            row->firstHz = static_cast<float>(static_cast<double>(searchLo_) * binHz_);
            row->binHz = static_cast<float>(binHz_);
            row->power.resize(searchHi_ - searchLo_ + 1);
        }
        Block* target = block < firstKept_ ? nullptr : &BlockAt(block);
        if (!target && !row) continue;
        for (std::size_t bin = firstBin_; bin <= lastBin_; ++bin) {
            const std::complex<double> z = scratch_[bin], mirror = std::conj(scratch_[size - bin]);
            const std::complex<double> x =
                which == 0 ? (z + mirror) / 2.0 : (z - mirror) / std::complex<double>(0, 2);
            const double power = std::norm(x);
            if (target) target->power[bin - firstBin_] += power;
            if (row && bin >= searchLo_ && bin <= searchHi_)
                row->power[bin - searchLo_] = static_cast<float>(power / windowPower_);
        }
        if (target) ++target->segments;
    }
    AddShortFrames(start, first, end);
    if (second) AddShortFrames(start + hopSamples(), second, end);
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

double ToneTracker::Aligned(std::size_t block, std::size_t bin, int drift,
                            const std::vector<double>& keyed) const {
    const auto power = [&](std::size_t b, std::ptrdiff_t at) -> double {
        if (b < firstKept_ || b >= firstKept_ + blocks_.size()) return 0;
        const auto i = at - static_cast<std::ptrdiff_t>(firstBin_);
        if (i < 0 || i >= static_cast<std::ptrdiff_t>(lastBin_ - firstBin_ + 1)) return 0;
        // A steady tone counts for nothing here, so that no drift reaches out to a carrier.
        const auto s = at - static_cast<std::ptrdiff_t>(searchLo_);
        const bool steady = s >= 0 && s < static_cast<std::ptrdiff_t>(keyed.size()) &&
                            keyed[static_cast<std::size_t>(s)] < SteadyShare;
        const double share = steady ? 0 : 1;
        return blocks_[b - firstKept_].power[static_cast<std::size_t>(i)] * share;
    };
    double sum = 0;
    const auto centre = static_cast<std::ptrdiff_t>(bin);
    for (std::ptrdiff_t near = centre - SmoothBins; near <= centre + SmoothBins; ++near) {
        // The blocks either side count for at most twice the middle one: along a drift that
        // reaches a strong signal in one of them alone, its ghost would stand beside it.
        const double middle = power(block, near);
        sum += middle;
        if (block > 0) sum += std::min(power(block - 1, near - drift), 2 * middle);
        sum += std::min(power(block + 1, near + drift), 2 * middle);
    }
    return sum;
}

void ToneTracker::AlongDrift(std::size_t block, Column& column) const {
    // The three blocks' spectra are summed along a drift: a tone that moves 30 Hz a second
    // spreads over 90 Hz in three blocks summed straight, and stands a fifth as high. Each
    // frequency takes the drift that sums most, smoothed over the width of a keyed tone.
    // This runs for every block: the three spectra are laid out once, steady tones taken out,
    // with room either side for the furthest drift, and summed with plain indices.
    const std::size_t count = searchHi_ - searchLo_ + 1;
    const std::size_t pad = StepBins + SmoothBins;
    const auto bins = static_cast<std::ptrdiff_t>(lastBin_ - firstBin_ + 1);
    std::array<std::vector<double>, 3> laid;
    for (std::size_t which = 0; which < 3; ++which) {
        laid[which].assign(count + 2 * pad, 0.0);
        const std::size_t b = block + which;  // block - 1 + which, without going below 0
        if (b == 0 || b - 1 < firstKept_ || b - 1 >= firstKept_ + blocks_.size()) continue;
        const std::vector<double>& power = blocks_[b - 1 - firstKept_].power;
        for (std::size_t k = 0; k < laid[which].size(); ++k) {
            const auto bin =
                static_cast<std::ptrdiff_t>(searchLo_ + k) - static_cast<std::ptrdiff_t>(pad);
            const auto at = bin - static_cast<std::ptrdiff_t>(firstBin_);
            if (at < 0 || at >= bins) continue;
            const auto s = bin - static_cast<std::ptrdiff_t>(searchLo_);
            const bool steady = s >= 0 && s < static_cast<std::ptrdiff_t>(count) &&
                                column.keyed[static_cast<std::size_t>(s)] < SteadyShare;
            laid[which][k] = steady ? 0 : power[static_cast<std::size_t>(at)];
        }
    }
    const std::vector<double>& before = laid[0];
    const std::vector<double>& middle = laid[1];
    const std::vector<double>& after = laid[2];
    column.spectrum.assign(count, 0.0);
    column.drift.assign(count, 0);
    for (int drift = -StepBins; drift <= StepBins; drift += DriftStride) {
        for (std::size_t i = 0; i < count; ++i) {
            double sum = 0;
            const auto centre = static_cast<std::ptrdiff_t>(i + pad);
            for (std::ptrdiff_t k = centre - SmoothBins; k <= centre + SmoothBins; ++k) {
                const double here = middle[static_cast<std::size_t>(k)];
                sum += here + std::min(before[static_cast<std::size_t>(k - drift)], 2 * here) +
                       std::min(after[static_cast<std::size_t>(k + drift)], 2 * here);
            }
            if (sum > column.spectrum[i]) {
                column.spectrum[i] = sum;
                column.drift[i] = drift;
            }
        }
    }
}

void ToneTracker::Advance(std::size_t block) {
    Column column;
    column.block = block;
    column.raw = Neighbourhood(block, column.segments);
    const std::size_t count = searchHi_ - searchLo_ + 1;
    column.keyed = KeyedShare(block, column.steadyHz);
    AlongDrift(block, column);
    column.median = Median(column.spectrum);
    std::vector<double>& scores = column.scores;
    scores.resize(count);
    for (std::size_t i = 0; i < count; ++i)
        scores[i] =
            column.median > 0 ? (column.spectrum[i] / column.median - 1) * column.keyed[i] : 0;
    const Column* previous = columns_.empty() ? nullptr : &columns_.back();
    const auto separation = static_cast<int>(SeparationHz / binHz_);
    // Where each track held a signal in the block before: no other track may take it there.
    // A stronger signal does not take a weaker one's track, so that neither track's copy mixes
    // the two; the order of the tracks only settles which finds a new signal first.
    std::array<int, TrackCount> held;
    held.fill(-1);
    if (previous) {
        for (std::size_t track = 0; track < TrackCount; ++track) {
            const auto& before = previous->value[track];
            const auto top = static_cast<std::size_t>(
                std::max_element(before.begin(), before.end()) - before.begin());
            if (previous->scores[top] > PresentScore) held[track] = static_cast<int>(top);
            // Two tracks on one signal (both found it at once): the first keeps it.
            for (std::size_t first = 0; first < track; ++first)
                if (held[first] >= 0 && std::abs(held[first] - held[track]) < separation)
                    held[track] = -1;
        }
    }
    for (std::size_t track = 0; track < TrackCount; ++track) {
        const bool same = held[track] >= 0 && heldAt_[track] >= 0 &&
                          std::abs(held[track] - heldAt_[track]) < separation;
        heldFor_[track] = held[track] < 0 ? 0 : same ? heldFor_[track] + 1 : 1;
        heldAt_[track] = held[track];
    }
    std::vector<int> now;  // the best bins of the tracks before, in this block
    for (std::size_t track = 0; track < TrackCount; ++track) {
        auto& value = column.value[track];
        auto& from = column.from[track];
        value.resize(count);
        from.resize(count);
        double previousBest = 0;
        int previousTop = 0;
        double jumpCost = JumpCost;
        double staying = 0;
        if (previous) {
            const auto& before = previous->value[track];
            const auto top = std::max_element(before.begin(), before.end());
            previousBest = *top;
            previousTop = static_cast<int>(top - before.begin());
            // Leaving a signal that is still there costs as much as four blocks of it:
            // two signals of about equal strength must not trade places at every fluctuation,
            // while a signal that has gone (a retuning) is left at once.
            for (int j = std::max(0, previousTop - StepBins);
                 j <= std::min(static_cast<int>(count) - 1, previousTop + StepBins); ++j)
                staying = std::max(staying, scores[static_cast<std::size_t>(j)]);
            jumpCost += JumpShare * staying;
        }
        std::vector<int> taken = now;
        // A track that has lost its signal (a retuning) may take it up again where a later
        // track found it only just now; the later one then gives it back. A signal a later
        // track has held for longer is another one, whose track it keeps.
        for (std::size_t other = track + 1; other < TrackCount; ++other)
            if (held[other] >= 0 && (staying > PresentScore || heldFor_[other] > RetuneBlocks))
                taken.push_back(held[other]);
        for (std::size_t i = 0; i < count; ++i) {
            // A signal already followed is no signal for the tracks after it.
            const bool free = std::none_of(taken.begin(), taken.end(), [&](int bin) {
                return std::abs(bin - static_cast<int>(i)) < separation;
            });
            const double score = free ? scores[i] : -TakenCost;
            double best = 0;
            int origin = static_cast<int>(i);
            if (previous) {
                const auto& before = previous->value[track];
                best = previousBest - jumpCost;
                origin = previousTop;
                const int lo = std::max(0, static_cast<int>(i) - StepBins);
                const int hi =
                    std::min(static_cast<int>(count) - 1, static_cast<int>(i) + StepBins);
                for (int j = lo; j <= hi; ++j) {
                    const double candidate = before[static_cast<std::size_t>(j)] -
                                             StepCost * std::abs(j - static_cast<int>(i));
                    if (candidate > best) {
                        best = candidate;
                        origin = j;
                    }
                }
            }
            value[i] = score + best;
            from[i] = origin;
        }
        // Only differences matter; keeping the best at 0 keeps the numbers small over hours.
        const auto top = std::max_element(value.begin(), value.end());
        now.push_back(static_cast<int>(top - value.begin()));
        const double highest = *top;
        for (double& v : value) v -= highest;
    }
    columns_.push_back(std::move(column));
    while (columns_.size() > 2) columns_.pop_front();
    ++advanced_;
}

bool ToneTracker::CanDecide(std::size_t completeBlocks, bool ending) const {
    if (decided_ >= completeBlocks) return false;
    return ending || completeBlocks >= decided_ + 3;
}

std::vector<BlockTone> ToneTracker::Decide(std::size_t completeBlocks, bool ending) {
    const std::size_t block = decided_;
    while (advanced_ <= block + 1 && advanced_ < completeBlocks) Advance(advanced_);
    (void)ending;
    // The decided block's column is the older of the two when the next one was added.
    const bool haveNext = advanced_ > block + 1;
    const Column& column = haveNext ? columns_.front() : columns_.back();
    std::vector<BlockTone> tones;
    for (std::size_t track = 0; track < TrackCount; ++track) {
        std::size_t i = 0;
        if (haveNext) {
            const auto& next = columns_.back().value[track];
            const auto top = std::max_element(next.begin(), next.end());
            i = static_cast<std::size_t>(
                columns_.back().from[track][static_cast<std::size_t>(top - next.begin())]);
        } else {
            const auto& value = column.value[track];
            i = static_cast<std::size_t>(std::max_element(value.begin(), value.end()) -
                                         value.begin());
        }
        tones.push_back(ToneAt(column, i));
    }
    const std::vector<double> steady = SteadyTones(column.steadyHz, column.raw, tones);
    for (BlockTone& tone : tones) tone.steadyHz = steady;

    ++decided_;
    while (firstKept_ + 1 < decided_ && !blocks_.empty()) {
        blocks_.pop_front();
        ++firstKept_;
    }
    return tones;
}

BlockTone ToneTracker::ToneAt(const Column& column, std::size_t i) const {
    BlockTone tone;
    // Between bins: the top of a parabola through the bin and its neighbours.
    double offset = 0;
    if (i > 0 && i + 1 < column.spectrum.size()) {
        // All three along the drift the bin took, so that the parabola is one tone's.
        const int drift = column.drift[i];
        const std::size_t bin = searchLo_ + i;
        const double left = Aligned(column.block, bin - 1, drift, column.keyed),
                     centre = column.spectrum[i],
                     right = Aligned(column.block, bin + 1, drift, column.keyed);
        const double curve = left - 2 * centre + right;
        if (curve < 0) offset = std::clamp(0.5 * (left - right) / curve, -0.5, 0.5);
    }
    tone.hz = (static_cast<double>(searchLo_ + i) + offset) * binHz_;
    // A steady tone is no beacon, however strong: only what is keyed counts as heard.
    tone.score = column.median > 0 ? (column.spectrum[i] / column.median - 1) * column.keyed[i] : 0;
    tone.present = tone.score > PresentScore;
    tone.keyed = column.keyed[i];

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
    return tone;
}

}  // namespace kestrin::cwaudio

namespace kestrin::cwaudio {

std::vector<double> ToneTracker::SteadyTones(const std::vector<double>& roughHz,
                                             const std::vector<double>& raw,
                                             const std::vector<BlockTone>& tracks) const {
    // Each short bin says only roughly where its tone is; the long spectrum's peak within a
    // short bin of it says where exactly, between its bins.
    std::vector<double> found;
    for (const double rough : roughHz) {
        const auto from = static_cast<std::size_t>(
            std::max(static_cast<double>(firstBin_ + 1), (rough - shortBinHz_) / binHz_));
        const auto to =
            std::min(lastBin_ - 1, static_cast<std::size_t>((rough + shortBinHz_) / binHz_));
        if (from > to) continue;
        std::size_t top = from;
        for (std::size_t bin = from; bin <= to; ++bin)
            if (raw[bin - firstBin_] > raw[top - firstBin_]) top = bin;
        const double left = raw[top - 1 - firstBin_], centre = raw[top - firstBin_],
                     right = raw[top + 1 - firstBin_];
        if (left > centre || right > centre) continue;  // the slope of a peak further out
        const double curve = left - 2 * centre + right;
        const double offset = curve < 0 ? std::clamp(0.5 * (left - right) / curve, -0.5, 0.5) : 0;
        const double hz = (static_cast<double>(top) + offset) * binHz_;
        const bool onTrack = std::any_of(tracks.begin(), tracks.end(), [&](const BlockTone& t) {
            return t.present && t.keyed > 0.5 && std::abs(hz - t.hz) < CarrierClearHz;
        });
        if (onTrack || std::abs(hz - tracks.front().hz) < CarrierClearHz) continue;
        const bool known = std::any_of(found.begin(), found.end(),
                                       [&](double f) { return std::abs(f - hz) < 2 * binHz_; });
        if (!known && found.size() < MostCarriers) found.push_back(hz);
    }
    return found;
}

}  // namespace kestrin::cwaudio
