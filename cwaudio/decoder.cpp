#include "cwaudio/decoder.h"

#include <algorithm>
#include <cmath>
#include <complex>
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
// 12 to 35 wpm, with room either side: the best speed must lie inside the range searched.
constexpr double ShortestUnit = 1.2 / 38, LongestUnit = 1.2 / 11;
constexpr double KeptSeconds = 90;
// Blocks wait this long for the speed to be known before they are searched as silence.
constexpr std::size_t LongestWaitBlocks = 45;
// What ends this many units before the search's end is settled. A frame read one character off
// ends up to a byte earlier than the right reading, which can win only once its last byte is
// complete: a byte of the longest characters and its gaps.
constexpr double SettleUnits = 60;
constexpr double ReferenceBandHz = 2500;
constexpr float LargestSample = 1e6f;
constexpr double LeastDotEvidence = 2.5;  // nats; a dot at -15 dB and 20 wpm carries about 5

}  // namespace

struct Decoder::Pipeline {
    explicit Pipeline(int rate);
    std::vector<Heard> Run(bool ending);

    struct Block {
        BlockTone tone;
        std::vector<std::complex<double>> steps;  // in noise units
        double amplitude = 0;
        double unit = 0;
    };
    Block& BlockAt(std::size_t b) {
        while (firstBlock + blocks.size() <= b) blocks.emplace_back();
        return blocks[b - firstBlock];
    }
    std::size_t WorkingEnd() const { return workingBase + working.size(); }
    void Segments(bool ending);
    void Mix(std::size_t b);
    bool Level(std::size_t b, bool ending);
    void Search(std::size_t b);
    void Forget();
    void Advance(std::size_t complete, bool ending, std::vector<Heard>& heard);
    std::vector<Heard> Release(bool ending);

    Decimator decimator;
    double workingRate;
    std::size_t stepSamples, stepsPerBlock, blockSamples;
    double stepSeconds;
    std::vector<float> working;
    std::size_t workingBase = 0;
    ToneTracker tones;
    CarrierNotches notches;
    std::vector<float> notched;
    std::size_t nextSegment = 0;
    std::deque<Block> blocks;
    std::size_t firstBlock = 0;
    std::size_t ticked = 0, toned = 0, mixed = 0, levelled = 0, searched = 0;
    double phase = 0;
    SpeedEstimator speed;
    Lattice lattice;
    std::size_t releasedTo = 0;
    Hearing now;
    bool finished = false;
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
      notches(workingRate),
      speed(stepSeconds, ShortestUnit, LongestUnit),
      lattice(static_cast<std::size_t>(KeptSeconds / stepSeconds), stepSeconds) {}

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

void Decoder::Pipeline::Mix(std::size_t b) {
    Block& block = BlockAt(b);
    const std::size_t first = b * blockSamples;
    const std::size_t last = std::min(first + blockSamples, WorkingEnd());
    const std::size_t count = (last - first) / stepSamples;
    const double noise = block.tone.noisePower * static_cast<double>(stepSamples);
    const double scale = noise > 1e-30 ? 1 / std::sqrt(noise) : 0;
    if (scale == 0) block.tone.present = false;
    // The oscillator is turned by multiplication; its phase is set afresh at each block, so
    // rounding cannot build up.
    const std::complex<double> turn =
        std::polar(1.0, -2 * std::numbers::pi * block.tone.hz / workingRate);
    std::complex<double> oscillator = std::polar(1.0, -phase);
    const auto from = working.begin() + static_cast<std::ptrdiff_t>(first - workingBase);
    notched.assign(from, from + static_cast<std::ptrdiff_t>(count * stepSamples));
    notches.Tune(block.tone.steadyHz);
    notches.Apply(notched);
    block.steps.assign(count, 0.0);
    for (std::size_t k = 0; k < count; ++k) {
        std::complex<double> sum = 0;
        const std::size_t start = k * stepSamples;
        for (std::size_t n = 0; n < stepSamples; ++n) {
            sum += static_cast<double>(notched[start + n]) * oscillator;
            oscillator *= turn;
        }
        block.steps[k] = sum * scale;
    }
    phase = std::fmod(phase + 2 * std::numbers::pi * block.tone.hz / workingRate *
                                  static_cast<double>(count * stepSamples),
                      2 * std::numbers::pi);
    speed.AddBlock(block.steps, block.tone.present);
}

bool Decoder::Pipeline::Level(std::size_t b, bool ending) {
    std::optional<double> unit = speed.Unit();
    const bool waitedLongest = mixed - b > LongestWaitBlocks;
    if (!unit && (ending || waitedLongest)) unit = speed.BestGuess();
    if (!unit && !waitedLongest) return false;
    Block& block = BlockAt(b);
    block.unit = unit.value_or(0);
    // The tone must be heard in two of the three blocks around: noise now and then scores as
    // high as a weak tone in one block, hardly ever in two.
    int heard = 0;
    std::vector<std::complex<double>> around;
    // The level is fitted over two seconds around the block's middle: long enough for a few
    // dozen units, short enough to follow a fade.
    for (std::size_t n = b == 0 ? 0 : b - 1; n <= b + 1 && n < mixed; ++n) {
        const Block& neighbour = BlockAt(n);
        if (neighbour.tone.present) ++heard;
        const auto half = static_cast<std::ptrdiff_t>(neighbour.steps.size() / 2);
        const auto from = n < b ? neighbour.steps.end() - half : neighbour.steps.begin();
        const auto to = n > b ? neighbour.steps.begin() + half : neighbour.steps.end();
        around.insert(around.end(), from, to);
    }
    const bool near = heard >= 2;
    if (near && unit) {
        const double amplitude = EstimateKeyDown(around, *unit).amplitude;
        // A level at which a dot would carry less evidence than this is noise fitted as a
        // tone (a block at the edge of a transmission): nothing can be read there.
        if (*unit * amplitude * amplitude >= LeastDotEvidence) block.amplitude = amplitude;
    }
    return true;
}

void Decoder::Pipeline::Search(std::size_t b) {
    Block& block = BlockAt(b);
    if (block.unit > 0) lattice.SetUnit(block.unit);
    // The key-down level is known at each block's middle; between middles it is taken to move
    // steadily (in dB), so that a fade is followed within the block, not a block late.
    const double before = b > firstBlock ? BlockAt(b - 1).amplitude : 0;
    const double after = b + 1 < levelled ? BlockAt(b + 1).amplitude : 0;
    const std::size_t count = block.steps.size();
    for (std::size_t k = 0; k < count; ++k) {
        const double place =
            (static_cast<double>(k) + 0.5) / static_cast<double>(stepsPerBlock) - 0.5;
        const double other = place < 0 ? before : after;
        double amplitude = block.amplitude;
        if (amplitude > 0 && other > 0) amplitude *= std::pow(other / amplitude, std::abs(place));
        lattice.Add(block.steps[k], amplitude);
    }
    now.signal = block.tone.present && block.amplitude > 0;
    now.toneHz = block.tone.hz;
    if (lattice.unit() > 0) now.wordsPerMinute = 1.2 / (lattice.unit() * stepSeconds);
    const double snr = block.amplitude * block.amplitude / (ReferenceBandHz * stepSeconds);
    now.snrDb = snr > 0 ? 10 * std::log10(snr) : -99;
}

void Decoder::Pipeline::Forget() {
    const std::size_t keepBlock = searched < 2 ? 0 : searched - 2;
    while (firstBlock < keepBlock && !blocks.empty()) {
        blocks.pop_front();
        ++firstBlock;
    }
    const std::size_t keepSample = std::min({nextSegment, mixed * blockSamples, WorkingEnd()});
    if (keepSample > workingBase + working.size() / 2) {
        working.erase(working.begin(),
                      working.begin() + static_cast<std::ptrdiff_t>(keepSample - workingBase));
        workingBase = keepSample;
    }
}

std::vector<Heard> Decoder::Pipeline::Release(bool ending) {
    if (lattice.unit() <= 0) return {};
    const auto settle = static_cast<std::size_t>(SettleUnits * lattice.unit());
    ReadingLimits limits;
    limits.from = releasedTo;
    limits.settledTo = lattice.frontier() > settle ? lattice.frontier() - settle : 0;
    limits.all = ending;
    limits.stepSeconds = stepSeconds;
    return ReadPath(lattice.BestPath(!ending), lattice, limits, releasedTo);
}

void Decoder::Pipeline::Advance(std::size_t complete, bool ending, std::vector<Heard>& heard) {
    while (tones.CanDecide(complete, ending)) {
        const std::size_t b = tones.nextBlock();
        BlockAt(b).tone = tones.Decide(complete, ending);
        toned = b + 1;
    }
    for (; mixed < toned; ++mixed) Mix(mixed);
    while (levelled < mixed && (ending || levelled + 1 < mixed)) {
        if (!Level(levelled, ending)) break;
        ++levelled;
    }
    // A block is searched once the level of the block after it is known too.
    for (; searched + 1 < levelled || (ending && searched < levelled); ++searched) {
        Search(searched);
        if (ending && searched + 1 == levelled) continue;  // the last block: all is read below
        const std::vector<Heard> settled = Release(false);
        heard.insert(heard.end(), settled.begin(), settled.end());
    }
    Forget();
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
        const std::vector<Heard> rest = Release(true);
        heard.insert(heard.end(), rest.begin(), rest.end());
    }
    return heard;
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
    return pipeline_ ? pipeline_->now : Hearing{};
}

double Decoder::Seconds() const {
    return pipeline_ ? static_cast<double>(pipeline_->WorkingEnd()) / pipeline_->workingRate : 0;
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
