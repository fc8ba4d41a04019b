/*
 * Computes, in nats, how far each chosen character outscores its best rival. For a frame, every
 * character's evidence over a window of start steps is tabled once. A backward pass then finds,
 * for each place, the best score of the characters after it given where it ends, including gap
 * priors and role costs. Each place's heard character and its rivals are scored as the search's
 * entry score plus their evidence plus that best rest. Plain text only shifts each character by up
 * to a unit between its neighbours as they stand.
 */
#include "cwaudio/margins.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "cwaudio/morse.h"

namespace kestrin::cwaudio {

namespace {

constexpr double Never = -std::numeric_limits<double>::infinity();
// Scaled by the lattice's unit into steps: at 10 steps per unit a rival frame may start up to 120
// steps before the heard tag.
constexpr double LeadUnits = 12;  // how much earlier than heard a rival frame may start
// Given instead of a difference when no rival scores above Never, so such a character reads as
// very sure.
constexpr double NoRival = 50;    // the margin where no rival fits at all

int Characters() {
    return static_cast<int>(MorseAlphabet().size());
}

}  // namespace

std::vector<double> FrameMargins(const std::vector<PathSymbol>& path, std::size_t first,
                                 const Lattice& lattice) {
    const GapPriors& gaps = lattice.gaps();
    const PathSymbol& tag = path[first];
    const PathSymbol* after =
        first + FrameCharacters < path.size() ? &path[first + FrameCharacters] : nullptr;
    const auto lead = static_cast<std::size_t>(LeadUnits * lattice.unit());
    // The window opens a lead before the tag, but never before the lattice's oldest kept step or
    // below zero. With unit 10, tag.start 1000 and oldestKept 500, low is 880.
    const std::size_t low = std::max(lattice.oldestKept(), tag.start > lead ? tag.start - lead : 0);
    std::size_t high = lattice.frontier();
    // A rival reading must end a frame gap before the next symbol after the frame starts, so it
    // cannot run into it; the subtraction is clamped at zero.
    if (after)
        high = std::min(high, after->start > gaps.frameGap() ? after->start - gaps.frameGap() : 0);
    // An empty window gives every one of the frame's characters a margin of zero.
    if (high <= low) return std::vector<double>(FrameCharacters, 0.0);
    const std::size_t size = high - low + 1;
    const auto role = [&](int j) { return path[first + static_cast<std::size_t>(j)].role; };

    // Every character's evidence at every start in the window, looked up many times below.
    const auto scales = static_cast<std::size_t>(Lattice::ScaleCount);
    std::vector<double> table(static_cast<std::size_t>(Characters()) * scales * size);
    const auto evidence = [&](int c, int s, std::size_t k) {
        return table[(static_cast<std::size_t>(c) * scales + static_cast<std::size_t>(s)) * size +
                     k];
    };
    // Characters no byte can be are only the tag's rivals, near where the tag was heard.
    const std::size_t tagReach = std::min(size, tag.start - low + 2 * lead);
    for (int c = 0; c < Characters(); ++c) {
        // Characters allowed for neither Role::Hex1 nor Role::Tag get Never past tagReach, so they
        // cannot win any place that starts later.
        const std::size_t reach = Allowed(Role::Hex1, c) || Allowed(Role::Tag, c) ? size : tagReach;
        for (int s = 0; s < Lattice::ScaleCount; ++s) {
            double* row =
                &table[(static_cast<std::size_t>(c) * scales + static_cast<std::size_t>(s)) * size];
            for (std::size_t k = 0; k < size; ++k)
                row[k] = k < reach ? lattice.Evidence(c, s, low + k) : Never;
        }
    }

    // rest[j][e - low]: the best of the frame's characters after the j-th, given that it ends at
    // e; the frame's end is free up to `high`, where whatever follows it starts.
    std::vector<std::vector<double>> rest(FrameCharacters, std::vector<double>(size, Never));
    // The frame's last character has nothing after it, so its end adds nothing wherever it falls.
    std::fill(rest[FrameCharacters - 1].begin(), rest[FrameCharacters - 1].end(), 0.0);
    std::vector<double> onward(size);
    for (int j = FrameCharacters - 2; j >= 0; --j) {
        const Role next = role(j + 1);
        const auto& later = rest[static_cast<std::size_t>(j) + 1];
        std::fill(onward.begin(), onward.end(), Never);  // by the next character's start
        const double cost = Cost(next);
        for (int c = 0; c < Characters(); ++c) {
            if (!Allowed(next, c)) continue;
            for (int s = 0; s < Lattice::ScaleCount; ++s) {
                const std::size_t length = lattice.Length(c, s);
                // Requiring k + length < size keeps later[k + length] inside the window, so a
                // character that would end past high is never tried.
                for (std::size_t k = 0; k + length < size; ++k) {
                    const double score = evidence(c, s, k) + later[k + length];
                    if (score > onward[k]) onward[k] = score;
                }
            }
        }
        const std::vector<double>& prior = gaps.Inside(next);
        auto& here = rest[static_cast<std::size_t>(j)];
        for (std::size_t k = 0; k < size; ++k) {
            double best = Never;
            const std::size_t reach = std::min(prior.size(), size - k);
            // Gaps run from the shortest allowed up to the prior's length or the window's end,
            // whichever is nearer. The next role's cost is then taken off once.
            for (std::size_t d = gaps.shortest(); d < reach; ++d) {
                const double score = prior[d] + onward[k + d];
                if (score > best) best = score;
            }
            here[k] = best - cost;
        }
    }
    // The best frame through each character in each place: the search's own best path to the
    // place, the character, and the best rest of the frame.
    std::vector<double> margins;
    for (int j = 0; j < FrameCharacters; ++j) {
        const Role place = role(j);
        const auto& later = rest[static_cast<std::size_t>(j)];
        const int heard = path[first + static_cast<std::size_t>(j)].character;
        std::vector<double> entry(size);
        for (std::size_t k = 0; k < size; ++k)
            entry[k] = lattice.Entry(place, low + k) - Cost(place);
        double chosen = Never, rival = Never;
        for (int c = 0; c < Characters(); ++c) {
            // Only the heard character and the characters Rival admits for this place compete.
            if (c != heard && !Rival(place, c)) continue;
            double best = Never;
            // The tag's place is tried only within tagReach, as in the table.
            const std::size_t reach = j == 0 ? tagReach : size;
            for (int s = 0; s < Lattice::ScaleCount; ++s) {
                const std::size_t length = lattice.Length(c, s);
                for (std::size_t k = 0; k + length < size && k < reach; ++k) {
                    const double score = entry[k] + evidence(c, s, k) + later[k + length];
                    if (score > best) best = score;
                }
            }
            (c == heard ? chosen : rival) = std::max(c == heard ? chosen : rival, best);
        }
        // When a rival outscores the heard character, the margin is 0, never negative.
        margins.push_back(rival == Never ? NoRival : std::max(0.0, chosen - rival));
    }
    return margins;
}

// Moves the start up to one unit (at least one step) either way and tries every character and
// scale there, adding the gap priors to the fixed neighbours on both sides.
double TextMargin(const std::vector<PathSymbol>& path, std::size_t index, const Lattice& lattice) {
    const PathSymbol& here = path[index];
    const PathSymbol* before = index > 0 ? &path[index - 1] : nullptr;
    const PathSymbol* after = index + 1 < path.size() ? &path[index + 1] : nullptr;
    const auto reach = static_cast<std::ptrdiff_t>(std::max(1.0, lattice.unit()));
    double chosen = Never, rival = Never;
    for (int c = 0; c < Characters(); ++c) {
        for (int s = 0; s < Lattice::ScaleCount; ++s) {
            const std::size_t length = lattice.Length(c, s);
            for (std::ptrdiff_t move = -reach; move <= reach; ++move) {
                const std::ptrdiff_t at = static_cast<std::ptrdiff_t>(here.start) + move;
                if (at < 0) continue;
                const auto start = static_cast<std::size_t>(at);
                // A start must lie after the previous symbol's end, and the character must end
                // before the next symbol starts.
                if (before && start <= before->end) continue;
                if (after && start + length >= after->start) continue;
                double score = lattice.Evidence(c, s, start);
                if (before) score += lattice.gaps()(&before->role, here.role, start - before->end);
                if (after)
                    score += lattice.gaps()(&here.role, after->role, after->start - start - length);
                // Placings the gap priors rule out are skipped, so they never set chosen or rival.
                if (score == Never) continue;
                (c == here.character ? chosen : rival) =
                    std::max(c == here.character ? chosen : rival, score);
            }
        }
    }
    // If the heard character never scored while a rival did, chosen stays Never and the margin
    // below is 0.
    if (rival == Never) return NoRival;
    return std::max(0.0, chosen - rival);
}

}  // namespace kestrin::cwaudio
