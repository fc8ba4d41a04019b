#include "cwaudio/decoder.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <iterator>
#include <numbers>
#include <optional>

#include "cwaudio/decimator.h"
#include "cwaudio/lattice.h"
#include "cwaudio/levels.h"
#include "cwaudio/notches.h"
#include "cwaudio/reading.h"
#include "cwaudio/speed.h"
#include "cwaudio/tone_tracker.h"

namespace kestrin::cwaudio {

namespace {

constexpr int LowestRate = 8000, HighestRate = 48000;
constexpr double StepSeconds = 0.003;
// 12 to 40 wpm, with room either side: the best speed must lie inside the range searched.
constexpr double ShortestUnit = 1.2 / 44, LongestUnit = 1.2 / 11;
constexpr double KeptSeconds = 90;
// Blocks wait this long for the speed to be known before they are searched as silence.
constexpr std::size_t LongestWaitBlocks = 45;
// What ends this many units before the search's end is settled. A frame read one character off
// ends up to a byte earlier than the right reading, which can win only once its last byte is
// complete: a byte of the longest characters and its gaps.
constexpr double SettleUnits = 60;
constexpr double ReferenceBandHz = 2500;
// The key-down level is fitted around each mark over about this much either side: 0.06 s of a
// second follows a fade of 1 Hz, 20 dB deep; a unit keeps a mark or two in reach at slow
// speeds.
constexpr double FadeReachSeconds = 0.06, FadeReachUnits = 1;
constexpr float LargestSample = 1e6f;
constexpr double LeastDotEvidence = 2.5;  // nats; a dot at -15 dB and 20 wpm carries about 5
// A tone that moves further than this from one block to the next has jumped: a retuning, or
// another signal taking the track (the tracks are 100 Hz apart). A pass's Doppler moves it up to
// 60 Hz/s on 70 cm, and a block's tone is known to a few hertz. A frame across a jump is never
// sure.
constexpr double JumpHz = 75;
constexpr double JumpedConfidence = ConfidenceGate / 2;
// A frame whose blocks gave a mark this much chance, on the mean, of lying well below the level
// was heard through a deep, quick fade (levels.h).
constexpr double DeepFadeShare = 0.2;
constexpr double SameSignalHz = 50;  // frames this close in tone come from one signal
// A further signal is followed once heard in this many blocks running, and let go after this
// many blocks without it.
constexpr std::size_t FollowedLate = 3;
constexpr std::size_t SilentBlocks = 30;
// How far above what noise alone gives the turning of the tone from step to step must be before
// it refines the tone: noise gives about the square root of the steps.
constexpr double RefineEvidence = 4;
constexpr std::size_t RefineLag = 8;
// The waterfall's data not taken is let go after this much audio: a view that stops taking it
// must not make the decoder grow.
constexpr double UntakenSpectrumSeconds = 120;

}  // namespace

// One signal followed from block to block: its own baseband, speed, levels and search, so that
// a frame is always read from one signal and never mixes two.
struct Track {
    struct Block {
        BlockTone tone;
        std::vector<std::complex<double>> steps;  // in noise units
        double amplitude = 0;
        FollowedLevels levels;  // the key-down amplitude per step, fades followed
        double unit = 0;
        bool jumped = false;  // the tone moved further than a signal drifts since the block before
    };
    Track(std::size_t start, double stepSeconds, double blockSeconds)
        : speed(stepSeconds, ShortestUnit, LongestUnit),
          lattice(static_cast<std::size_t>(KeptSeconds / stepSeconds), stepSeconds),
          firstBlock(start),
          startBlock(start),
          mixed(start),
          levelled(start),
          searched(start),
          offsetSeconds(static_cast<double>(start) * blockSeconds),
          historyFrom(start) {}
    Block& BlockAt(std::size_t b) {
        while (firstBlock + blocks.size() <= b) blocks.emplace_back();
        return blocks[b - firstBlock];
    }

    SpeedEstimator speed;
    Lattice lattice;
    std::deque<Block> blocks;
    std::size_t firstBlock, startBlock, mixed, levelled, searched;
    double offsetSeconds;  // where the track's first step lies in the audio
    double phase = 0;
    double refined = 0;  // the phase the refinement of the tone has turned the steps by
    std::array<std::complex<double>, 2> lastSteps{};  // the last two, before smoothing
    std::size_t releasedTo = 0;
    // Per block from historyFrom, as long as the search keeps its steps: the tone followed,
    // whether it jumped there, and how far its level was a fade's guess.
    struct Past {
        double hz = 0;
        bool jumped = false;
        double lowShare = 0;
    };
    std::deque<Past> history;
    std::size_t historyFrom;
    Hearing now;
    int presentRun = 0, absentRun = 0;
    bool framed = false;  // has formed a frame: a beacon, not a neighbour's chatter
};

struct Decoder::Pipeline {
    explicit Pipeline(int rate);
    std::vector<Heard> Run(bool ending);

    std::size_t WorkingEnd() const { return workingBase + working.size(); }
    void Segments(bool ending);
    void Notch(std::size_t b);
    void Mix(Track& track, std::size_t index, std::size_t b);
    void Refine(Track& track, std::vector<std::complex<double>>& steps) const;
    bool Level(Track& track, std::size_t b, bool ending);
    void Search(Track& track, std::size_t b);
    void Forget();
    void Follow(std::size_t b, const std::vector<BlockTone>& decided, std::vector<Heard>& heard);
    void Advance(std::size_t complete, bool ending, std::vector<Heard>& heard);
    void Settle(Track& track, bool ending, std::vector<Heard>& heard);
    std::vector<Heard> Release(Track& track, bool ending);
    std::vector<Heard> Once(std::vector<Heard> heard);
    void Watch(std::size_t b);
    void LetGoUntaken();

    Decimator decimator;
    double workingRate;
    std::size_t stepSamples, stepsPerBlock, blockSamples;
    double stepSeconds;
    std::vector<float> working;
    std::size_t workingBase = 0;
    ToneTracker tones;
    CarrierNotches notches;
    std::deque<std::vector<float>> notched;  // per block from firstNotched, carriers taken out
    std::size_t firstNotched = 0;
    std::deque<std::vector<BlockTone>> decided;  // per block from firstNotched
    std::size_t nextSegment = 0;
    std::size_t ticked = 0, toned = 0;
    // Track 0 is always followed; the others while they hear a signal of their own.
    std::array<std::unique_ptr<Track>, ToneTracker::TrackCount> tracks;
    std::size_t lead = 0;  // the track whose plain text is given out: the last to form a frame
    std::array<int, ToneTracker::TrackCount> presentRuns{};  // blocks heard, per idle track
    std::deque<Heard> recentFrames;  // given out in the last minute and a half, from any track
    bool finished = false;
    // The waterfall's data, once asked for, until taken.
    bool keepSpectrum = false;
    std::deque<SpectrumRow> spectra;
    std::deque<FollowedBlock> followed;
};

Decoder::Pipeline::Pipeline(int rate)
    : decimator(rate),
      workingRate(decimator.outputRate()),
      stepSamples(static_cast<std::size_t>(std::round(StepSeconds * workingRate))),
      stepsPerBlock(
          static_cast<std::size_t>(std::round(workingRate / static_cast<double>(stepSamples)))),
      blockSamples(stepSamples * stepsPerBlock),
      stepSeconds(static_cast<double>(stepSamples) / workingRate),
      tones(workingRate, blockSamples),
      notches(workingRate) {
    tracks[0] =
        std::make_unique<Track>(0, stepSeconds, static_cast<double>(blockSamples) / workingRate);
}

void Decoder::Pipeline::Segments(bool ending) {
    // Segments go in pairs, one transform for two, always the same two.
    const std::size_t length = tones.segmentSamples(), hop = tones.hopSamples();
    while (nextSegment + hop + length <= WorkingEnd()) {
        const float* first = &working[nextSegment - workingBase];
        tones.AddSegments(nextSegment, first, first + hop);
        nextSegment += 2 * hop;
    }
    if (!ending) return;
    // The last segments run past the end of the audio: zeros stand for what never came.
    std::vector<float> padded(length + hop);
    while (nextSegment + length / 2 < WorkingEnd()) {
        std::fill(padded.begin(), padded.end(), 0.0f);
        const auto from = working.begin() + static_cast<std::ptrdiff_t>(nextSegment - workingBase);
        std::copy(
            from,
            from + static_cast<std::ptrdiff_t>(std::min(padded.size(), WorkingEnd() - nextSegment)),
            padded.begin());
        const bool both = nextSegment + hop + length / 2 < WorkingEnd();
        tones.AddSegments(nextSegment, padded.data(), both ? padded.data() + hop : nullptr,
                          WorkingEnd());
        nextSegment += 2 * hop;
    }
}

void Decoder::Pipeline::Notch(std::size_t b) {
    const std::size_t first = b * blockSamples;
    const std::size_t last = std::min(first + blockSamples, WorkingEnd());
    const std::size_t count = (last - first) / stepSamples;
    const auto from = working.begin() + static_cast<std::ptrdiff_t>(first - workingBase);
    std::vector<float> block(from, from + static_cast<std::ptrdiff_t>(count * stepSamples));
    notches.Tune(decided.back().front().steadyHz);
    notches.Apply(block);
    notched.push_back(std::move(block));
}

void Decoder::Pipeline::Mix(Track& track, std::size_t index, std::size_t b) {
    Track::Block& block = track.BlockAt(b);
    block.tone = decided[b - firstNotched][index];
    const std::vector<float>& samples = notched[b - firstNotched];
    const std::size_t count = samples.size() / stepSamples;
    const double noise = block.tone.noisePower * static_cast<double>(stepSamples);
    const double scale = noise > 1e-30 ? 1 / std::sqrt(noise) : 0;
    if (scale == 0) block.tone.present = false;
    if (b > track.startBlock)
        block.jumped = std::abs(block.tone.hz - track.BlockAt(b - 1).tone.hz) > JumpHz;
    track.history.push_back({block.tone.hz, block.jumped, 0});
    while (static_cast<double>(track.history.size()) * static_cast<double>(stepsPerBlock) *
               stepSeconds >
           KeptSeconds + 2) {
        track.history.pop_front();
        ++track.historyFrom;
    }
    // The tone at each step: known at the block's middle, and taken to move steadily from the
    // middle of the block before to that of the block after, so that Doppler is followed
    // within the block. Across a jump (a retuning) the block keeps its own tone on that side.
    const double here = block.tone.hz;
    const auto toneOf = [&](std::size_t other) {
        if (other < firstNotched || other - firstNotched >= decided.size()) return here;
        return decided[other - firstNotched][index].hz;
    };
    const double previous = b > track.startBlock ? toneOf(b - 1) : here, next = toneOf(b + 1);
    const bool jumpBefore = std::abs(previous - here) > JumpHz;
    const bool jumpAfter = std::abs(next - here) > JumpHz;
    const double before = jumpBefore ? here : previous, after = jumpAfter ? here : next;
    const auto mix = [&](double from, double middle, double to, double phase) {
        // The oscillator is turned by multiplication, the turn set afresh at each step; its
        // phase is carried from step to step as a number, so rounding cannot build up.
        std::vector<std::complex<double>> steps(count);
        for (std::size_t k = 0; k < count; ++k) {
            const double place = (static_cast<double>(k) + 0.5) / static_cast<double>(count) - 0.5;
            const double hz =
                place < 0 ? middle + (middle - from) * place : middle + (to - middle) * place;
            const double advance = 2 * std::numbers::pi * hz / workingRate;
            const std::complex<double> turn = std::polar(1.0, -advance);
            std::complex<double> oscillator = std::polar(1.0, -phase);
            std::complex<double> sum = 0;
            const std::size_t start = k * stepSamples;
            for (std::size_t n = 0; n < stepSamples; ++n) {
                sum += static_cast<double>(samples[start + n]) * oscillator;
                oscillator *= turn;
            }
            steps[k] = sum * scale;
            phase =
                std::fmod(phase + advance * static_cast<double>(stepSamples), 2 * std::numbers::pi);
        }
        return std::pair{steps, phase};
    };
    auto [steps, phase] = mix(before, here, after, track.phase);
    if (jumpBefore || jumpAfter) {
        // The tone was retuned somewhere about here, and the block's own tone holds for only
        // part of it: the other part is heard at the tone on the far side of the jump, from the
        // step where that hears more than this.
        const bool early = jumpBefore;
        const double far = early ? previous : next;
        const auto [other, ignored] = mix(far, far, far, track.phase);
        std::size_t split = early ? 0 : count;
        double gain = 0, best = 0;
        for (std::size_t i = 0; i < count; ++i) {
            const std::size_t k = early ? i : count - 1 - i;
            gain += std::norm(other[k]) - std::norm(steps[k]);
            if (gain > best) {
                best = gain;
                split = early ? k + 1 : k;
            }
        }
        for (std::size_t k = 0; k < count; ++k)
            if (early ? k < split : k >= split) steps[k] = other[k];
    }
    // Each step is smoothed with its two before: a 9 ms window instead of 3, which takes a
    // neighbour 200 Hz away down by a further 20 dB, while sums over a mark keep their noise.
    for (std::complex<double>& step : steps) {
        const std::complex<double> raw = step;
        step = 0.25 * track.lastSteps[0] + 0.5 * track.lastSteps[1] + 0.25 * raw;
        track.lastSteps[0] = track.lastSteps[1];
        track.lastSteps[1] = raw;
    }
    block.steps = std::move(steps);
    track.phase = phase;
    Refine(track, block.steps);
    track.speed.AddBlock(block.steps, block.tone.present);
}

void Decoder::Pipeline::Refine(Track& track, std::vector<std::complex<double>>& steps) const {
    // The tracker knows the tone to a hertz or two, and at speed (Doppler) to a few: a dash
    // summed coherently loses much of itself at 3 Hz off. The steps themselves say the rest:
    // from a key-down step to one a few steps later the tone turns by the remaining offset,
    // while noise turns every way and cancels. A few steps apart rather than one, the turn is
    // measured that many times more finely, up to 20 Hz either way.
    // The steps are summed in runs of that many first: a neighbour a few hundred hertz away,
    // which the short steps still pass, would otherwise turn the sum its own way.
    std::vector<std::complex<double>> runs;
    for (std::size_t k = 0; k + RefineLag <= steps.size(); k += RefineLag) {
        std::complex<double> run = 0;
        for (std::size_t i = k; i < k + RefineLag; ++i) run += steps[i];
        runs.push_back(run);
    }
    std::complex<double> turning = 0;
    for (std::size_t m = 1; m < runs.size(); ++m) turning += runs[m] * std::conj(runs[m - 1]);
    double perStep = 0;
    const double noise =
        static_cast<double>(RefineLag) * std::sqrt(static_cast<double>(runs.size()));
    if (std::abs(turning) >= RefineEvidence * noise)
        perStep = std::arg(turning) / static_cast<double>(RefineLag);
    // The correction's phase runs on from block to block, so that a mark across the boundary
    // stays whole.
    for (std::size_t k = 0; k < steps.size(); ++k) {
        steps[k] *= std::polar(1.0, -(track.refined + perStep * static_cast<double>(k)));
    }
    track.refined = std::fmod(track.refined + perStep * static_cast<double>(steps.size()),
                              2 * std::numbers::pi);
}

bool Decoder::Pipeline::Level(Track& track, std::size_t b, bool ending) {
    std::optional<double> unit = track.speed.Unit();
    const bool waitedLongest = track.mixed - b > LongestWaitBlocks;
    if (!unit && (ending || waitedLongest)) unit = track.speed.BestGuess();
    if (!unit && !waitedLongest) return false;
    Track::Block& block = track.BlockAt(b);
    block.unit = unit.value_or(0);
    // The tone must be heard in two of the three blocks around: noise now and then scores as
    // high as a weak tone in one block, hardly ever in two.
    int heard = 0;
    std::vector<std::complex<double>> around;
    std::size_t own = 0;  // where the block's own steps begin in `around`
    // The level is fitted over two seconds around the block's middle: long enough for a few
    // dozen units, short enough to follow a fade.
    for (std::size_t n = std::max(track.startBlock, b == 0 ? 0 : b - 1);
         n <= b + 1 && n < track.mixed; ++n) {
        const Track::Block& neighbour = track.BlockAt(n);
        if (neighbour.tone.present) ++heard;
        const auto half = static_cast<std::ptrdiff_t>(neighbour.steps.size() / 2);
        const auto from = n < b ? neighbour.steps.end() - half : neighbour.steps.begin();
        const auto to = n > b ? neighbour.steps.begin() + half : neighbour.steps.end();
        if (n == b) own = around.size();
        around.insert(around.end(), from, to);
    }
    const bool near = heard >= 2;
    if (near && unit) {
        const double amplitude = EstimateKeyDown(around, *unit).amplitude;
        // A level at which a dot would carry less evidence than this is noise fitted as a
        // tone (a block at the edge of a transmission): nothing can be read there.
        if (*unit * amplitude * amplitude >= LeastDotEvidence) {
            block.amplitude = amplitude;
            const double reach = std::max(FadeReachSeconds / stepSeconds, FadeReachUnits * *unit);
            block.levels = FollowKeyDown(around, *unit, own, own + block.steps.size(), reach);
            if (b >= track.historyFrom && b - track.historyFrom < track.history.size())
                track.history[b - track.historyFrom].lowShare = block.levels.lowShare;
        }
    }
    return true;
}

void Decoder::Pipeline::Search(Track& track, std::size_t b) {
    Track::Block& block = track.BlockAt(b);
    if (block.unit > 0) track.lattice.SetUnit(block.unit);
    // The key-down level is known at each block's middle; between middles it is taken to move
    // steadily (in dB), so that a fade is followed within the block, not a block late.
    const double before = b > track.firstBlock ? track.BlockAt(b - 1).amplitude : 0;
    const double after = b + 1 < track.levelled ? track.BlockAt(b + 1).amplitude : 0;
    const std::size_t count = block.steps.size();
    for (std::size_t k = 0; k < count; ++k) {
        if (block.levels.perStep.size() == count) {
            track.lattice.Add(block.steps[k], block.levels.perStep[k],
                              block.levels.lowSharePerStep[k]);
            continue;
        }
        const double place =
            (static_cast<double>(k) + 0.5) / static_cast<double>(stepsPerBlock) - 0.5;
        const double other = place < 0 ? before : after;
        double amplitude = block.amplitude;
        if (amplitude > 0 && other > 0) amplitude *= std::pow(other / amplitude, std::abs(place));
        track.lattice.Add(block.steps[k], amplitude);
    }
    Hearing& now = track.now;
    now.signal = block.tone.present && block.amplitude > 0;
    now.toneHz = block.tone.hz;
    if (track.lattice.unit() > 0) now.wordsPerMinute = 1.2 / (track.lattice.unit() * stepSeconds);
    const double snr = block.amplitude * block.amplitude / (ReferenceBandHz * stepSeconds);
    now.snrDb = snr > 0 ? 10 * std::log10(snr) : -99;
}

void Decoder::Pipeline::Forget() {
    std::size_t keepNotched = toned < FollowedLate + 1 ? 0 : toned - FollowedLate - 1;
    for (const auto& track : tracks) {
        if (!track) continue;
        const std::size_t keepBlock = track->searched < 2 ? 0 : track->searched - 2;
        while (track->firstBlock < keepBlock && !track->blocks.empty()) {
            track->blocks.pop_front();
            ++track->firstBlock;
        }
        keepNotched = std::min(keepNotched, track->mixed);
    }
    while (firstNotched < keepNotched && !notched.empty()) {
        notched.pop_front();
        decided.pop_front();
        ++firstNotched;
    }
    const std::size_t keepSample = std::min({nextSegment, toned * blockSamples, WorkingEnd()});
    if (keepSample > workingBase + working.size() / 2) {
        working.erase(working.begin(),
                      working.begin() + static_cast<std::ptrdiff_t>(keepSample - workingBase));
        workingBase = keepSample;
    }
}

std::vector<Heard> Decoder::Pipeline::Release(Track& track, bool ending) {
    if (track.lattice.unit() <= 0) return {};
    const auto settle = static_cast<std::size_t>(SettleUnits * track.lattice.unit());
    ReadingLimits limits;
    limits.from = track.releasedTo;
    limits.settledTo = track.lattice.frontier() > settle ? track.lattice.frontier() - settle : 0;
    limits.all = ending;
    limits.stepSeconds = stepSeconds;
    std::vector<Heard> heard =
        ReadPath(track.lattice.BestPath(!ending), track.lattice, limits, track.releasedTo);
    for (Heard& h : heard) {
        // What the track followed while the item was keyed: its tone, and whether the tone
        // jumped (a retuning, another signal taking the track) in between, in which case the
        // marks before and after the jump may belong to different signals.
        const auto blockOf = [&](double seconds) {
            return track.startBlock +
                   static_cast<std::size_t>(seconds /
                                            (stepSeconds * static_cast<double>(stepsPerBlock)));
        };
        const std::size_t first = std::max(track.historyFrom, blockOf(h.startSeconds));
        const std::size_t last =
            std::min(track.historyFrom + track.history.size(), blockOf(h.endSeconds) + 1);
        double toneSum = 0, lowShares = 0;
        int count = 0;
        for (std::size_t b = first; b < last; ++b) {
            const Track::Past& block = track.history[b - track.historyFrom];
            toneSum += block.hz;
            lowShares += block.lowShare;
            ++count;
            if (b > first && block.jumped) h.confidence = std::min(h.confidence, JumpedConfidence);
        }
        if (count > 0) h.toneHz = toneSum / count;
        // Through a deep, quick fade the level is a guess, and so are the margins that lean on
        // it: such a frame is never sure.
        if (count > 0 && lowShares / count >= DeepFadeShare)
            h.confidence = std::min(h.confidence, JumpedConfidence);
        h.startSeconds += track.offsetSeconds;
        h.endSeconds += track.offsetSeconds;
        if (h.kind == Heard::Kind::Frame) track.framed = true;
    }
    return heard;
}

void Decoder::Pipeline::Settle(Track& track, bool ending, std::vector<Heard>& heard) {
    while (track.levelled < track.mixed && (ending || track.levelled + 1 < track.mixed)) {
        if (!Level(track, track.levelled, ending)) break;
        ++track.levelled;
    }
    // A block is searched once the level of the block after it is known too.
    for (; track.searched + 1 < track.levelled || (ending && track.searched < track.levelled);
         ++track.searched) {
        Search(track, track.searched);
        if (ending && track.searched + 1 == track.levelled) continue;  // all is read below
        const std::vector<Heard> settled = Release(track, false);
        heard.insert(heard.end(), settled.begin(), settled.end());
    }
    if (!ending) return;
    const std::vector<Heard> rest = Release(track, true);
    heard.insert(heard.end(), rest.begin(), rest.end());
}

void Decoder::Pipeline::Follow(std::size_t b, const std::vector<BlockTone>& tonesOfBlock,
                               std::vector<Heard>& heard) {
    // A further track starts once its signal has been heard for a few blocks, from the first of
    // them, and ends once it has been silent for a while: what it heard is read out then.
    for (std::size_t k = 1; k < tracks.size(); ++k) {
        auto& track = tracks[k];
        const bool present = tonesOfBlock[k].present;
        if (!track) {
            if (!present) {
                presentRuns[k] = 0;
                continue;
            }
            if (++presentRuns[k] < static_cast<int>(FollowedLate) || b < FollowedLate - 1) continue;
            presentRuns[k] = 0;
            const std::size_t start = b + 1 - FollowedLate;
            if (start < firstNotched) continue;
            track = std::make_unique<Track>(start, stepSeconds,
                                            static_cast<double>(blockSamples) / workingRate);
            continue;
        }
        track->absentRun = present ? 0 : track->absentRun + 1;
        if (track->absentRun < static_cast<int>(SilentBlocks)) continue;
        Settle(*track, true, heard);
        track.reset();
    }
}

void Decoder::Pipeline::Advance(std::size_t complete, bool ending, std::vector<Heard>& heard) {
    while (tones.CanDecide(complete, ending)) {
        const std::size_t b = tones.nextBlock();
        decided.push_back(tones.Decide(complete, ending));
        Notch(b);
        Follow(b, decided.back(), heard);
        if (keepSpectrum) Watch(b);
        toned = b + 1;
    }
    for (std::size_t k = 0; k < tracks.size(); ++k) {
        if (!tracks[k]) continue;
        Track& track = *tracks[k];
        // A block is mixed once the tone of the block after it is known too.
        for (; track.mixed + 1 < toned || (ending && track.mixed < toned); ++track.mixed)
            Mix(track, k, track.mixed);
        const std::size_t before = heard.size();
        Settle(track, ending, heard);
        const bool framed =
            std::any_of(heard.begin() + static_cast<std::ptrdiff_t>(before), heard.end(),
                        [](const Heard& h) { return h.kind == Heard::Kind::Frame; });
        if (framed) lead = k;
        // Plain text is given out from one signal only: the one that last formed a frame.
        if (k != lead)
            heard.erase(
                std::remove_if(heard.begin() + static_cast<std::ptrdiff_t>(before), heard.end(),
                               [](const Heard& h) { return h.kind == Heard::Kind::Text; }),
                heard.end());
    }
    Forget();
}

std::vector<Heard> Decoder::Pipeline::Once(std::vector<Heard> heard) {
    // Two tracks may follow one signal for a while (when they trade places): a frame both read
    // in the same seconds at the same tone is one frame. Read differently, one reading is wrong,
    // and the later one is not given out as sure.
    std::vector<Heard> out;
    for (Heard& h : heard) {
        if (h.kind != Heard::Kind::Frame) {
            out.push_back(std::move(h));
            continue;
        }
        bool again = false;
        for (const Heard& before : recentFrames) {
            const double overlap = std::min(before.endSeconds, h.endSeconds) -
                                   std::max(before.startSeconds, h.startSeconds);
            if (overlap < 0.5 * (h.endSeconds - h.startSeconds)) continue;
            if (std::abs(before.toneHz - h.toneHz) > SameSignalHz) continue;  // two beacons
            if (before.text == h.text) again = true;
            h.confidence = std::min(h.confidence, JumpedConfidence);
        }
        if (again) continue;
        recentFrames.push_back(h);
        while (!recentFrames.empty() &&
               recentFrames.front().endSeconds < h.endSeconds - KeptSeconds)
            recentFrames.pop_front();
        out.push_back(std::move(h));
    }
    return out;
}

void Decoder::Pipeline::Watch(std::size_t b) {
    const double blockSeconds = static_cast<double>(blockSamples) / workingRate;
    FollowedBlock block;
    block.startSeconds = static_cast<double>(b) * blockSeconds;
    block.endSeconds = block.startSeconds + blockSeconds;
    const std::size_t beacon = tracks[lead] ? lead : 0;  // as Now() names it
    for (std::size_t k = 0; k < tracks.size(); ++k) {
        if (!tracks[k]) continue;
        const BlockTone& tone = decided.back()[k];
        block.tracks.push_back({tone.hz, tone.present, k == beacon, tracks[k]->framed});
    }
    followed.push_back(std::move(block));
}

void Decoder::Pipeline::LetGoUntaken() {
    for (SpectrumRow& row : tones.TakeSpectra()) spectra.push_back(std::move(row));
    const double from = static_cast<double>(WorkingEnd()) / workingRate - UntakenSpectrumSeconds;
    while (!spectra.empty() && spectra.front().seconds < from) spectra.pop_front();
    while (!followed.empty() && followed.front().endSeconds < from) followed.pop_front();
}

std::vector<Heard> Decoder::Pipeline::Run(bool ending) {
    Segments(ending);
    // Each block whose spectrum is complete moves every stage on as far as it allows, in the
    // same steps however the audio arrived.
    std::vector<Heard> heard;
    const std::size_t complete = (nextSegment + tones.segmentSamples() / 2) / blockSamples;
    for (; ticked < complete; ++ticked) Advance(ticked + 1, false, heard);
    if (ending) {
        ticked = (WorkingEnd() + blockSamples - 1) / blockSamples;
        Advance(ticked, true, heard);
    }
    // The tracks settle at their own pace: what they give out goes in the order it was heard.
    std::stable_sort(heard.begin(), heard.end(), [](const Heard& a, const Heard& b) {
        return a.startSeconds < b.startSeconds;
    });
    if (keepSpectrum) LetGoUntaken();
    return Once(std::move(heard));
}

Decoder::Decoder(int sampleRate) {
    if (sampleRate >= LowestRate && sampleRate <= HighestRate)
        pipeline_ = std::make_unique<Pipeline>(sampleRate);
}

Decoder::~Decoder() = default;
Decoder::Decoder(Decoder&&) noexcept = default;
Decoder& Decoder::operator=(Decoder&&) noexcept = default;

bool Decoder::ok() const {
    return pipeline_ != nullptr;
}

std::vector<Heard> Decoder::Feed(std::span<const float> samples) {
    if (!pipeline_ || pipeline_->finished) return {};
    // A damaged file or device can deliver anything: what is no number is silence, and what is
    // far beyond any sound card's range is cut to it, so that no sum overflows downstream.
    std::vector<float> clean(samples.begin(), samples.end());
    for (float& sample : clean)
        sample = std::isfinite(sample) ? std::clamp(sample, -LargestSample, LargestSample) : 0.0f;
    pipeline_->decimator.Feed(clean, pipeline_->working);
    return pipeline_->Run(false);
}

std::vector<Heard> Decoder::Finish() {
    if (!pipeline_ || pipeline_->finished) return {};
    pipeline_->decimator.Finish(pipeline_->working);
    pipeline_->finished = true;
    return pipeline_->Run(true);
}

Hearing Decoder::Now() const {
    if (!pipeline_) return {};
    // The beacon is the signal that forms frames; until one does, the strongest.
    const auto& tracks = pipeline_->tracks;
    const std::size_t lead = tracks[pipeline_->lead] ? pipeline_->lead : 0;
    Hearing now = tracks[lead]->now;
    for (std::size_t k = 0; k < tracks.size(); ++k) {
        if (k == lead || !tracks[k] || !tracks[k]->now.signal) continue;
        now.others.push_back({tracks[k]->now.toneHz, tracks[k]->framed});
    }
    return now;
}

double Decoder::Seconds() const {
    return pipeline_ ? static_cast<double>(pipeline_->WorkingEnd()) / pipeline_->workingRate : 0;
}

void Decoder::KeepSpectrum() {
    if (!pipeline_) return;
    pipeline_->keepSpectrum = true;
    pipeline_->tones.KeepSpectra();
}

std::vector<SpectrumRow> Decoder::TakeSpectrumRows() {
    if (!pipeline_) return {};
    pipeline_->LetGoUntaken();
    std::vector<SpectrumRow> rows(std::make_move_iterator(pipeline_->spectra.begin()),
                                  std::make_move_iterator(pipeline_->spectra.end()));
    pipeline_->spectra.clear();
    return rows;
}

std::vector<FollowedBlock> Decoder::TakeFollowed() {
    if (!pipeline_) return {};
    std::vector<FollowedBlock> blocks(std::make_move_iterator(pipeline_->followed.begin()),
                                      std::make_move_iterator(pipeline_->followed.end()));
    pipeline_->followed.clear();
    return blocks;
}

std::vector<Heard> DecodeRecording(std::span<const float> samples, int sampleRate) {
    // A second at a time, so that the decoder holds only what it works on; what it hears does
    // not depend on the pieces.
    Decoder decoder(sampleRate);
    std::vector<Heard> heard;
    const auto piece = static_cast<std::size_t>(std::max(sampleRate, 1));
    for (std::size_t at = 0; at < samples.size(); at += piece) {
        const std::vector<Heard> some =
            decoder.Feed(samples.subspan(at, std::min(piece, samples.size() - at)));
        heard.insert(heard.end(), some.begin(), some.end());
    }
    std::vector<Heard> rest = decoder.Finish();
    heard.insert(heard.end(), rest.begin(), rest.end());
    return heard;
}

}  // namespace kestrin::cwaudio
