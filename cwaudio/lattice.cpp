#include "cwaudio/lattice.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "cwaudio/levels.h"
#include "cwaudio/morse.h"

namespace kestrin::cwaudio {

namespace {

constexpr double Never = -std::numeric_limits<double>::infinity();
constexpr std::array<double, Lattice::ScaleCount> Scales{0.96, 1.0, 1.04};
constexpr std::size_t PlainScale = 1;  // junk is tried at the estimated speed only
constexpr double OffsetStepHz = 1.0;
constexpr double OffsetMarkUnits = 2;  // marks at least this long are summed at the offsets too
constexpr std::size_t MarkShift = 1;
// Above about -3 dB the evidence is overwhelming either way. Scoring as if the signal were no
// stronger than this keeps a mark a step longer or shorter than its template (keying jitter, a
// speed a little off, a codec's pre-echo) from costing more than a whole character, which would
// break characters apart. The steps are scaled down with the amplitude, as if the noise were
// stronger: a smaller amplitude alone would reward a mark for every strong step it covers far
// more than it charges for the empty steps, and on clean audio a dash would swallow a dot and
// its space.
constexpr double AmplitudeCap = 2.0;
// A mark where no tone is heard at all: so far below any real mark's score that no character
// is ever laid there, not even one that would cost nothing (a frame's byte).
constexpr double NoToneMark = -1000;
// Where a fade is followed: the shares of the level a mark may be heard at, and how the chance
// of a mark below the level splits between the lower two.
constexpr std::array<double, 3> FadeGains = {1.0, 0.5, 0.25};
constexpr std::array<double, 2> FadeLowSplit = {0.6, 0.4};
// A change of the unit smaller than this keeps the templates.
constexpr double UnitTolerance = 0.005;
// After a change of the unit, the marks of this many units back are scored again: what has not
// been read out yet.
constexpr double RescoredUnits = 400;

std::size_t Index(Role role) {
    return static_cast<std::size_t>(role);
}

// log((e^x1 + ... + e^xn) / n), without overflow.
template <std::size_t N>
double LogMeanExp(const std::array<double, N>& values) {
    const double top = *std::max_element(values.begin(), values.end());
    double sum = 0;
    for (const double v : values) sum += std::exp(v - top);
    return top + std::log(sum / static_cast<double>(N));
}

// log(e^x1 + ... + e^xn), without overflow.
template <std::size_t N>
double LogSumExp(const std::array<double, N>& values) {
    return LogMeanExp(values) + std::log(static_cast<double>(N));
}

}  // namespace

Lattice::Lattice(std::size_t keptSteps, double stepSeconds)
    : capacity_(keptSteps + 1),
      prefix_(capacity_),
      amplitude_(capacity_, 0.0),
      lowShare_(capacity_, 0.0f),
      raw_(capacity_ * MaxLengths, 0.0f),
      elastic_(capacity_ * MaxLengths, 0.0f) {
    for (std::size_t r = 0; r < RoleCount; ++r) {
        score_[r].assign(capacity_, Never);
        back_[r].resize(capacity_);
        entry_[r].assign(capacity_, Never);
        entryGap_[r].assign(capacity_, 0);
        entryFrom_[r].assign(capacity_, -1);
    }
    for (std::size_t o = 0; o < turn_.size(); ++o) {
        constexpr std::size_t middle = OffsetCount / 2;
        const double hz = OffsetStepHz * (static_cast<double>(o) - static_cast<double>(middle));
        turn_[o] = std::polar(1.0, -2 * std::numbers::pi * hz * stepSeconds);
    }
    rotor_.fill(1.0);
    prefix_[0].fill(0.0);
    const auto alphabet = MorseAlphabet();
    for (std::size_t c = 0; c < alphabet.size(); ++c) {
        const auto& roles = RolesOf(static_cast<int>(c));
        junkOnly_.push_back(roles.size() == 1 && roles[0] == Role::Junk);
    }
}

void Lattice::SetUnit(double unit) {
    if (unit_ > 0 && std::abs(unit - unit_) < UnitTolerance * unit_) return;
    unit_ = unit;
    gaps_.SetUnit(unit);
    BuildTemplates();
    const auto span = static_cast<std::size_t>(RescoredUnits * unit_);
    for (std::size_t e = std::max(begin_ + 1, end_ > span ? end_ - span : 0); e <= end_; ++e)
        CacheMarksEndingAt(e);
}

void Lattice::BuildTemplates() {
    const auto alphabet = MorseAlphabet();
    templates_.assign(alphabet.size(), {});
    lengths_.clear();
    longestTemplate_ = 0;
    for (std::size_t c = 0; c < alphabet.size(); ++c) {
        for (std::size_t s = 0; s < Scales.size(); ++s) {
            const double unit = unit_ * Scales[s];
            Template& t = templates_[c][s];
            double units = 0;
            for (const char element : alphabet[c].code) {
                const double length = element == '-' ? 3 : 1;
                const auto start = static_cast<std::size_t>(std::round(units * unit));
                const auto stop = static_cast<std::size_t>(std::round((units + length) * unit));
                const std::size_t markLength = std::max<std::size_t>(1, stop - start);
                auto found = std::find(lengths_.begin(), lengths_.end(), markLength);
                if (found == lengths_.end()) found = lengths_.insert(lengths_.end(), markLength);
                t.marks[t.count++] = {static_cast<std::uint16_t>(start),
                                      static_cast<std::uint16_t>(found - lengths_.begin())};
                t.length = start + markLength;
                units += length + 1;
            }
            longestTemplate_ = std::max(longestTemplate_, t.length);
        }
    }
}

double Lattice::MarkScore(std::size_t start, std::size_t length) const {
    const double heard = amplitude_[Slot(start)];
    if (heard <= 0) return NoToneMark;
    const Prefix& from = prefix_[Slot(start)];
    const Prefix& to = prefix_[Slot(start + length)];
    const double capped = std::min(heard, AmplitudeCap);
    const double shrink = capped / heard;
    const auto scoreAt = [&](double gain, std::size_t o) {
        const double amplitude = capped * gain;
        return LogBesselI0(2 * amplitude * shrink * std::sqrt(std::norm(to[o] - from[o]))) -
               static_cast<double>(length) * amplitude * amplitude;
    };
    // In a fade the level is known only roughly, and mostly too high in its nulls: the mark is
    // scored at the level and below it, so that a mark lost in a null costs little either way
    // and the characters it could make stay open, and no sure frame is made of it.
    const double low = lowShare_[Slot(start)];
    const auto score = [&](std::size_t o) {
        if (low <= 0) return scoreAt(1, o);
        std::array<double, FadeGains.size()> scores;
        for (std::size_t g = 0; g < FadeGains.size(); ++g) {
            const double share = g == 0 ? 1 - low : low * FadeLowSplit[g - 1];
            scores[g] = std::log(share) + scoreAt(FadeGains[g], o);
        }
        return LogSumExp(scores);
    };
    // Only a dash is long enough for a small frequency error to matter. Its score is averaged
    // over the offsets (the frequency error unknown, each offset as likely), not their best:
    // the best of several noises would favour the characters with more marks.
    constexpr std::size_t middle = OffsetCount / 2;
    if (static_cast<double>(length) < OffsetMarkUnits * unit_) return score(middle);
    std::array<double, OffsetCount> scores;
    for (std::size_t o = 0; o < scores.size(); ++o) scores[o] = score(o);
    return LogMeanExp(scores);
}

void Lattice::CacheMarksEndingAt(std::size_t end) {
    for (std::size_t i = 0; i < lengths_.size(); ++i) {
        const std::size_t length = lengths_[i];
        if (end < begin_ + length) continue;
        const std::size_t start = end - length;
        raw_[MarkSlot(start, i)] = static_cast<float>(MarkScore(start, length));
        if (start < begin_ + MarkShift) continue;
        // The mark a step early or late, each as likely: the average of the three likelihoods,
        // now that the late one is known.
        const std::size_t middle = start - MarkShift;
        std::array<double, 2 * MarkShift + 1> around;
        around.fill(raw_[MarkSlot(start, i)]);
        for (std::size_t at = middle > begin_ ? middle - MarkShift : begin_, k = 0; at <= start;
             ++at, ++k)
            around[k] = raw_[MarkSlot(at, i)];
        const auto best = static_cast<float>(LogMeanExp(around));
        elastic_[MarkSlot(middle, i)] = best;
    }
}

void Lattice::Add(std::complex<double> step, double amplitude, double lowShare) {
    if (end_ + 1 - begin_ >= capacity_) ++begin_;
    amplitude_[Slot(end_)] = amplitude;
    lowShare_[Slot(end_)] = static_cast<float>(lowShare);
    Prefix prefix = prefix_[Slot(end_)];
    for (std::size_t o = 0; o < prefix.size(); ++o) {
        prefix[o] += step * rotor_[o];
        rotor_[o] *= turn_[o];
        if (end_ % 1024 == 0) rotor_[o] /= std::abs(rotor_[o]);
    }
    ++end_;
    prefix_[Slot(end_)] = prefix;
    amplitude_[Slot(end_)] = 0;
    if (lengths_.empty()) return;
    CacheMarksEndingAt(end_);
    while (frontier_ + MarkShift < end_) {
        ++frontier_;
        ScoreEnd(frontier_);
        FillEntries(frontier_);
    }
}

void Lattice::ScoreEnd(std::size_t end) {
    const std::size_t here = Slot(end);
    for (std::size_t r = 0; r < RoleCount; ++r) score_[r][here] = Never;
    for (std::size_t c = 0; c < templates_.size(); ++c) {
        for (std::size_t s = 0; s < Scales.size(); ++s) {
            if (junkOnly_[c] && s != PlainScale) continue;
            const Template& t = templates_[c][s];
            if (end < t.length + begin_) continue;
            const std::size_t start = end - t.length;
            const std::size_t from = Slot(start);
            double evidence = Never;
            for (const Role role : RolesOf(static_cast<int>(c))) {
                const std::size_t r = Index(role);
                const double entry = entry_[r][from];
                if (entry == Never) continue;
                if (evidence == Never) {
                    evidence = 0;
                    for (std::size_t m = 0; m < t.count; ++m)
                        evidence +=
                            elastic_[MarkSlot(start + t.marks[m].offset, t.marks[m].lengthIndex)];
                }
                const double score = entry + evidence - Cost(role);
                if (score > score_[r][here]) {
                    score_[r][here] = score;
                    back_[r][here] = {static_cast<std::int32_t>(c), static_cast<std::int8_t>(s),
                                      entryFrom_[r][from], static_cast<std::uint32_t>(t.length),
                                      entryGap_[r][from]};
                }
            }
        }
    }
    for (const Role role : {Role::Junk, Role::Hex8}) {
        const double score = score_[Index(role)][here];
        if (score > bestWhole_) {
            bestWhole_ = score;
            bestWholeRole_ = static_cast<int>(role);
            bestWholeEnd_ = end;
        }
    }
}

void Lattice::Update(RunningBest& best, std::size_t start, std::size_t minimumGap) {
    if (start < minimumGap) return;
    const std::size_t last = start - minimumGap;  // the latest end far enough back
    const std::vector<double>& scores = score_[Index(best.role)];
    for (std::size_t e = std::max(best.seenTo, begin_); e <= last; ++e) {
        const double score = scores[Slot(e)];
        if (score > Never && (!best.any || score > best.score)) {
            best.score = score;
            best.end = e;
            best.any = true;
        }
    }
    // A best end that falls out of what is kept stays: its score still ranks the paths that go
    // through it, and reading a path back stops where the kept steps end.
    best.seenTo = std::max(best.seenTo, last + 1);
}

double Lattice::BestBefore(std::size_t role, std::size_t start, const std::vector<double>& prior,
                           std::size_t& gap) const {
    // The ring is read in at most two runs of slots, so that the loop is a plain scan.
    const std::vector<double>& scores = score_[role];
    const std::size_t shortest = gaps_.shortest();
    const std::size_t longest = std::min(prior.size() - 1, start - begin_);
    double best = Never;
    std::size_t d = shortest;
    while (d <= longest) {
        const std::size_t slot = Slot(start - d);
        const std::size_t run = std::min(longest - d, slot) + 1;  // slots slot, slot-1, ...
        for (std::size_t k = 0; k < run; ++k) {
            const double score = scores[slot - k] + prior[d + k];
            if (score > best) {
                best = score;
                gap = d + k;
            }
        }
        d += run;
    }
    return best;
}

void Lattice::FillEntries(std::size_t start) {
    const std::size_t here = Slot(start);
    for (std::size_t r = 0; r < RoleCount; ++r) {
        entry_[r][here] = Never;
        entryGap_[r][here] = 0;
        entryFrom_[r][here] = -1;
    }
    // Junk and a frame's tag may follow silence from the start, junk, or a whole frame.
    Update(junkAfterJunk_, start, gaps_.junkGap());
    Update(junkBeforeFrame_, start, gaps_.frameGap());
    Update(frameAfterFrame_, start, gaps_.frameGap());
    const auto open = [&](Role role, const RunningBest& a, const RunningBest& b) {
        const std::size_t r = Index(role);
        entry_[r][here] = 0;
        for (const RunningBest* best : {&a, &b}) {
            if (best->any && best->score > entry_[r][here]) {
                entry_[r][here] = best->score;
                entryGap_[r][here] = static_cast<std::uint32_t>(start - best->end);
                entryFrom_[r][here] = static_cast<std::int16_t>(best->role);
            }
        }
    };
    open(Role::Junk, junkAfterJunk_, frameAfterFrame_);
    open(Role::Tag, junkBeforeFrame_, frameAfterFrame_);
    // Inside a frame each character follows the one before at a letter or word gap.
    if (start < begin_ + gaps_.shortest()) return;
    for (std::size_t r = Index(Role::Kind); r < RoleCount; ++r) {
        std::size_t gap = 0;
        const double best = BestBefore(r - 1, start, gaps_.Inside(static_cast<Role>(r)), gap);
        if (best == Never) continue;
        entry_[r][here] = best;
        entryGap_[r][here] = static_cast<std::uint32_t>(gap);
        entryFrom_[r][here] = static_cast<std::int16_t>(r - 1);
    }
}

std::vector<PathSymbol> Lattice::BestPath(bool open) const {
    double best = bestWholeEnd_ >= begin_ ? bestWhole_ : 0;  // else silence throughout
    int bestRole = bestWholeEnd_ >= begin_ ? bestWholeRole_ : -1;
    std::size_t bestEnd = bestWholeEnd_;
    if (open) {
        // A frame still being heard may go on after the longest word gap and character.
        const std::size_t wait = gaps_.Inside(Role::Hex1).size() + longestTemplate_;
        for (std::size_t e = std::max(begin_ + 1, frontier_ > wait ? frontier_ - wait : 0);
             e <= frontier_; ++e) {
            for (std::size_t r = Index(Role::Tag); r < Index(Role::Hex8); ++r) {
                if (score_[r][Slot(e)] > best) {
                    best = score_[r][Slot(e)];
                    bestRole = static_cast<int>(r);
                    bestEnd = e;
                }
            }
        }
    }
    std::vector<PathSymbol> path;
    while (bestRole >= 0 && bestEnd > begin_) {
        const Back& back = back_[static_cast<std::size_t>(bestRole)][Slot(bestEnd)];
        if (back.character < 0 || back.startBack > bestEnd - begin_) break;
        const std::size_t start = bestEnd - back.startBack;
        path.push_back({static_cast<Role>(bestRole), back.character, back.scale, start, bestEnd});
        if (back.from < 0 || back.gapBack > start - begin_) break;
        bestEnd = start - back.gapBack;
        bestRole = back.from;
    }
    std::reverse(path.begin(), path.end());
    return path;
}

double Lattice::Evidence(int character, int scale, std::size_t start) const {
    const Template& t =
        templates_[static_cast<std::size_t>(character)][static_cast<std::size_t>(scale)];
    if (start < begin_ + MarkShift || start + t.length > frontier_) return Never;
    double evidence = 0;
    for (std::size_t m = 0; m < t.count; ++m)
        evidence += elastic_[MarkSlot(start + t.marks[m].offset, t.marks[m].lengthIndex)];
    return evidence;
}

std::vector<Lattice::MarkFit> Lattice::MarkFits(int character, int scale, std::size_t start) const {
    const Template& t =
        templates_[static_cast<std::size_t>(character)][static_cast<std::size_t>(scale)];
    if (start < begin_ + MarkShift || start + t.length + MarkShift > end_) return {};
    constexpr std::size_t middle = OffsetCount / 2;
    std::vector<MarkFit> fits;
    for (std::size_t m = 0; m < t.count; ++m) {
        const std::size_t length = lengths_[t.marks[m].lengthIndex];
        const std::size_t at = start + t.marks[m].offset;
        double radius = 0;
        for (std::size_t from = at - MarkShift; from <= at + MarkShift; ++from) {
            const std::complex<double> sum =
                prefix_[Slot(from + length)][middle] - prefix_[Slot(from)][middle];
            radius = std::max(radius, std::abs(sum) / std::sqrt(static_cast<double>(length)));
        }
        fits.push_back({radius, amplitude_[Slot(at)] * std::sqrt(static_cast<double>(length))});
    }
    return fits;
}

double Lattice::Entry(Role role, std::size_t start) const {
    if (start < begin_ || start > frontier_) return Never;
    return entry_[Index(role)][Slot(start)];
}

std::size_t Lattice::Length(int character, int scale) const {
    return templates_[static_cast<std::size_t>(character)][static_cast<std::size_t>(scale)].length;
}

}  // namespace kestrin::cwaudio
