#pragma once
// Finds the beacon's tone and follows it through drift. Power spectra of short Hann-windowed
// segments are summed per block (about a second); each block is scored by the spectrum of
// itself and its two neighbours, smoothed over the width of a keyed tone and divided by its
// median, so that white noise scores about 0 at every frequency and the tone stands out even
// at -15 dB. A Viterbi path through (block, frequency) allows small steps from block to block
// (drift) and a jump anywhere at a fixed cost (a new signal); the tone of a block is decided one
// block later. The same spectra give the noise density beside the tone.
//
// Power alone would rank a steady carrier, a hum or a tune-up tone above the beacon: a carrier
// holds its power all the time, keyed CW about half of it. So each frequency is also scored by
// how keyed it is, from its power over frames of about 30 ms: keyed CW is key-up much of the
// time, so its lower fifth of frames holds noise alone, where a steady tone's holds the tone. A
// frequency whose power is steady counts for little however strong it is; for the weakest
// signals, where a fifth of a few hundred frames says little, the power ranking decides.
#include <array>
#include <complex>
#include <cstddef>
#include <deque>
#include <limits>
#include <utility>
#include <vector>

#include "cwaudio/band_rows.h"
#include "cwaudio/fft.h"

namespace kestrin::cwaudio {

struct BlockTone {
    double hz = 0;
    double score = 0;       // the smoothed spectrum at the tone over its median, less 1
    double noisePower = 0;  // per working sample, of the white noise beside the tone
    bool present = false;   // score above the presence threshold
    double keyed = 1;       // how much of the power there is keyed (1) or steady (0)
    // Steady tones well above the noise and clear of the beacon's tone: carriers, hum, a
    // tune-up tone. The mixer takes them out before it listens for the beacon.
    std::vector<double> steadyHz;
};

class ToneTracker {
  public:
    // Signals followed at once: the strongest keyed one, and the next two at least SeparationHz
    // from those before them (a neighbour, another beacon).
    static constexpr std::size_t TrackCount = 3;

    ToneTracker(double workingRate, std::size_t blockSamples);

    // Segment length in working samples, and the hop between segments.
    std::size_t segmentSamples() const { return fft_.size(); }
    std::size_t hopSamples() const { return fft_.size() / 2; }

    // Adds the segment that starts at working sample `start` and, unless null, the one a hop
    // after it. The audio ends at working sample `end`: past it the segments hold padding,
    // which no short frame may take for a key-up.
    void AddSegments(std::size_t start, const float* first, const float* second,
                     std::size_t end = std::numeric_limits<std::size_t>::max());

    // The block that the next decision is for, and whether the spectra allow it yet: a block
    // is decided once the spectra of the two blocks after it are complete (or `ending`).
    std::size_t nextBlock() const { return decided_; }
    bool CanDecide(std::size_t completeBlocks, bool ending) const;
    // The block's tone on each track, the strongest first.
    std::vector<BlockTone> Decide(std::size_t completeBlocks, bool ending);

    // From now on each segment's spectrum over the search range is also kept as a row, for a
    // waterfall, until taken; rows for segments added before are not made. Off, nothing is kept.
    void KeepSpectra() { keepSpectra_ = true; }
    std::vector<SpectrumRow> TakeSpectra() { return std::exchange(spectra_, {}); }

  private:
    struct Block {
        std::vector<double> power;  // summed over the block's segments, per bin from firstBin_
        int segments = 0;
        // The power of each short frame of the block, frame after frame, per short bin.
        std::vector<std::vector<float>> shortPower;
    };
    void AddShortFrames(std::size_t start, const float* samples, std::size_t end);
    // Per search bin, how much of its power is keyed: near 1 for keyed CW and for noise, near 0
    // for a steady tone well above the noise. Steady tones found on the way go to `steady`.
    std::vector<double> KeyedShare(std::size_t block, std::vector<double>& steady) const;
    struct Column;
    std::vector<double> SteadyTones(const std::vector<double>& roughHz,
                                    const std::vector<double>& raw,
                                    const std::vector<BlockTone>& tracks) const;
    BlockTone ToneAt(const Column& column, std::size_t bin) const;
    Block& BlockAt(std::size_t block);
    std::vector<double> Neighbourhood(std::size_t block, int& segments) const;
    double Aligned(std::size_t block, std::size_t bin, int drift,
                   const std::vector<double>& keyed) const;
    void AlongDrift(std::size_t block, Column& column) const;
    void Advance(std::size_t block);  // adds the block's column to the Viterbi path

    Fft fft_;
    double binHz_;
    std::size_t blockSamples_;
    std::size_t firstBin_, searchLo_, searchHi_, lastBin_;
    std::vector<double> window_;
    double windowPower_ = 0;  // sum of the squared window
    std::vector<std::complex<double>> scratch_;
    Fft shortFft_;
    std::vector<double> shortWindow_;
    double shortBinHz_;
    std::size_t shortFirst_, shortLast_;  // the short bins of the search range, and one beside
    std::vector<std::complex<double>> shortScratch_;

    std::deque<Block> blocks_;  // from block firstKept_
    std::size_t firstKept_ = 0;

    struct Column {
        // Per track: the Viterbi score per search bin, and the best predecessor bin.
        std::array<std::vector<double>, TrackCount> value;
        std::array<std::vector<int>, TrackCount> from;
        std::vector<double> spectrum;  // smoothed neighbourhood spectrum, per search bin
        std::vector<double> keyed;     // the keyed share of each search bin's power
        std::vector<int> drift;        // the drift, in bins a block, each bin's sum took
        std::vector<double> scores;    // what each search bin adds to a path through it
        std::size_t block = 0;
        std::vector<double> steadyHz;  // short bins' frequencies that hold a steady tone
        std::vector<double> raw;       // unsmoothed neighbourhood spectrum, all kept bins
        int segments = 0;
        double median = 0;
    };
    std::deque<Column> columns_;  // the last two advanced blocks
    std::size_t advanced_ = 0;    // blocks added to the path
    // Per track: the bin where it held a signal in the last block (-1: none), and for how many
    // blocks running it has held that one.
    std::array<int, TrackCount> heldAt_{-1, -1, -1};
    std::array<int, TrackCount> heldFor_{};
    std::size_t decided_ = 0;
    bool keepSpectra_ = false;
    std::vector<SpectrumRow> spectra_;
};

}  // namespace kestrin::cwaudio
