#pragma once
// The decoder proper: a segmental Viterbi search over the baseband for the most likely sequence
// of Morse characters under the beacon's layout (grammar.h). A path's score is its
// log-likelihood ratio against silence: each mark adds log I0(2 a |z|) - n a^2 (the tone's phase
// unknown, a the key-down amplitude, z the mark's baseband sum in noise units), spaces add
// nothing, and the gaps between characters add the log of their priors. Characters are tried at
// three speeds around the estimated unit; each mark may sit a step early or late, and is summed
// at the tone and a little either side of it, so that keying jitter, a slightly wrong speed and
// a tone a hertz off cost little.
//
// Steps arrive one at a time and the search runs forward, a step behind the audio; the best path
// is read back on demand. Only the last minute and a half is kept, so listening for hours takes
// the same memory.
#include <array>
#include <complex>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "cwaudio/grammar.h"

namespace kestrin::cwaudio {

struct PathSymbol {
    Role role;
    int character;           // its number in MorseAlphabet()
    int scale;               // the speed it was heard at
    std::size_t start, end;  // steps; end is one past the last step of its last mark
};

class Lattice {
  public:
    static constexpr int ScaleCount = 3;

    Lattice(std::size_t keptSteps, double stepSeconds);

    // Sets the unit (steps per Morse unit) for the steps that follow.
    void SetUnit(double unit);
    double unit() const { return unit_; }
    const GapPriors& gaps() const { return gaps_; }

    // Adds the next baseband step (unit noise variance) with the key-down amplitude there (0
    // where no signal is heard: nothing is then found). `lowShare`: the chance that a mark there
    // is heard well below the amplitude, which in a fade is only roughly known.
    void Add(std::complex<double> step, double amplitude, double lowShare = 0);

    // Characters are scored up to here (a step behind what was added).
    std::size_t frontier() const { return frontier_; }
    std::size_t oldestKept() const { return begin_; }

    // The best path read back to the oldest kept step. With `open`, a frame may still be
    // incomplete at the frontier (its next character can still come); without, it is final.
    std::vector<PathSymbol> BestPath(bool open) const;

    // The evidence for a character laid from `start` at a speed, as the search scores it, and
    // the length of that placement. Valid where start >= oldestKept() and the placement ends by
    // the frontier; elsewhere nothing (-infinity).
    double Evidence(int character, int scale, std::size_t start) const;

    // The best path's score before a character of the role starting there (gap included);
    // -infinity where none can start or the step is not kept.
    double Entry(Role role, std::size_t start) const;

    // How well the level the search assumed fits a character's marks as laid: per mark, its
    // radius (the mark's sum over the square root of its length, in noise units, the best of a
    // step early or late) beside the radius the level there expects. Empty where the placement
    // is no longer kept.
    struct MarkFit {
        double radius = 0, expected = 0;
    };
    std::vector<MarkFit> MarkFits(int character, int scale, std::size_t start) const;
    std::size_t Length(int character, int scale) const;

  private:
    static constexpr int OffsetCount = 7;
    static constexpr std::size_t MaxLengths = 32;
    static constexpr std::size_t MaxMarks = 6;
    struct Mark {
        std::uint16_t offset;
        std::uint16_t lengthIndex;
    };
    struct Template {
        std::array<Mark, MaxMarks> marks;
        std::size_t count = 0;
        std::size_t length = 0;
    };
    struct Back {
        std::int32_t character = -1;
        std::int8_t scale = 0;
        std::int16_t from = -1;       // role before, -1: the path's start
        std::uint32_t startBack = 0;  // steps from the end back to the character's start
        std::uint32_t gapBack = 0;    // steps from the start back to the previous end
    };
    // A running maximum of the scores of one role's ends that lie at least some gap back.
    struct RunningBest {
        Role role;
        double score = 0;
        std::size_t end = 0;
        std::size_t seenTo = 0;  // ends below this have been looked at
        bool any = false;
    };
    using Prefix = std::array<std::complex<double>, OffsetCount>;

    std::size_t Slot(std::size_t step) const { return step % capacity_; }
    std::size_t MarkSlot(std::size_t start, std::size_t i) const {
        return Slot(start) * MaxLengths + i;
    }
    double MarkScore(std::size_t start, std::size_t length) const;
    void CacheMarksEndingAt(std::size_t end);
    void ScoreEnd(std::size_t end);
    void FillEntries(std::size_t start);
    double BestBefore(std::size_t role, std::size_t start, const std::vector<double>& prior,
                      std::size_t& gap) const;
    void Update(RunningBest& best, std::size_t start, std::size_t minimumGap);
    void BuildTemplates();

    // Per kept step, in rings of `capacity_` (step i in slot i % capacity_).
    std::size_t capacity_;
    std::vector<Prefix> prefix_;  // sum of the steps before, turned by each frequency offset
    std::vector<double> amplitude_;
    std::vector<float> lowShare_;
    std::array<std::vector<double>, RoleCount> score_;  // best path whose last character ends here
    std::array<std::vector<Back>, RoleCount> back_;
    std::array<std::vector<double>, RoleCount> entry_;  // best path a character may start here
    std::array<std::vector<std::uint32_t>, RoleCount> entryGap_;  // its gap, 0 at the start
    std::array<std::vector<std::int16_t>, RoleCount> entryFrom_;
    // Per start and mark length: a mark's log-likelihood ratio there, and the best of it a step
    // either side.
    std::vector<float> raw_, elastic_;

    std::size_t begin_ = 0, end_ = 0, frontier_ = 0;
    Prefix rotor_, turn_;
    double unit_ = 0;
    GapPriors gaps_;
    std::vector<std::size_t> lengths_;  // distinct mark lengths of the templates, in steps
    std::vector<std::array<Template, ScaleCount>> templates_;  // per character
    std::vector<char> junkOnly_;                               // per character
    std::size_t longestTemplate_ = 0;
    RunningBest junkAfterJunk_{Role::Junk}, junkBeforeFrame_{Role::Junk},
        frameAfterFrame_{Role::Hex8};
    // The best end of a path that is whole (junk or a frame's last byte) so far.
    double bestWhole_ = 0;
    int bestWholeRole_ = -1;
    std::size_t bestWholeEnd_ = 0;
};

}  // namespace kestrin::cwaudio
