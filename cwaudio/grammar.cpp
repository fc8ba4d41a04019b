/*
 * Gives which alphabet characters may fill each role of the frame layout, and scores the gap
 * before a character by its length in steps. RolesByCharacter builds the role table once, and
 * Allowed, RolesOf and Rival read it. GapPriors::SetUnit must run before scoring, turning the unit
 * length into Gaussian log-priors over step counts.
 */
#include "cwaudio/grammar.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "cwaudio/morse.h"

namespace kestrin::cwaudio {

namespace {

constexpr double Never = -std::numeric_limits<double>::infinity();
constexpr int HexDigits = 16;  // the alphabet starts with 0-9 and A-F

// In units. A word gap may be a letter gap at a price, for a beacon that runs groups together.
constexpr double LetterGap = 3, LetterSpread = 0.6;
constexpr double WordGap = 7, WordSpread = 1.2;
// A word-gap slot may also take a letter-length gap, scored as the letter prior minus 4 nats.
constexpr double RunTogetherCost = 4;
constexpr double ShortestGap = 1.5, LongestLetterGap = 5.5, LongestWordGap = 12;
constexpr double ShortestFrameGap = 4;

bool WordGapBefore(Role after) {
    // Inside uses this to choose the word prior before these four roles and the letter prior
    // before every other role.
    return after == Role::Hex1 || after == Role::Hex3 || after == Role::Hex5 || after == Role::Hex7;
}

double Square(double x) {
    return x * x;
}

bool AllowedByLayout(Role role, int character) {
    static const int s = MorseIndex('S'), one = MorseIndex('1'), two = MorseIndex('2');
    switch (role) {
        case Role::Junk:
            return true;
        case Role::Tag:
            return character == s;
        case Role::Kind:
            return character == one || character == two;
        default:
            // Hex roles accept indices 0-15, which relies on the alphabet starting with 0-9 and
            // A-F.
            return character < HexDigits;
    }
}

const std::vector<std::vector<Role>>& RolesByCharacter() {
    static const std::vector<std::vector<Role>> roles = [] {
        std::vector<std::vector<Role>> table(MorseAlphabet().size());
        for (std::size_t c = 0; c < table.size(); ++c)
            for (int r = 0; r < RoleCount; ++r)
                if (AllowedByLayout(static_cast<Role>(r), static_cast<int>(c)))
                    table[c].push_back(static_cast<Role>(r));
        return table;
    }();
    return roles;
}

}  // namespace

bool Allowed(Role role, int character) {
    const auto& roles = RolesByCharacter()[static_cast<std::size_t>(character)];
    return std::find(roles.begin(), roles.end(), role) != roles.end();
}

const std::vector<Role>& RolesOf(int character) {
    return RolesByCharacter()[static_cast<std::size_t>(character)];
}

bool Rival(Role role, int character) {
    return role == Role::Tag || role == Role::Junk || Allowed(role, character);
}

void GapPriors::SetUnit(double unit) {
    const auto steps = [&](double units) {
        // Rounds to whole steps, never below one: with a unit of 10 steps, 1.5 units is 15 steps.
        return static_cast<std::size_t>(std::max(1.0, std::round(units * unit)));
    };
    letter_.assign(steps(LongestLetterGap) + 1, Never);
    word_.assign(steps(LongestWordGap) + 1, Never);
    shortest_ = junkGap_ = steps(ShortestGap);
    frameGap_ = steps(ShortestFrameGap);
    // Gaps shorter than shortest_ stay Never. With a unit of 10, a 30-step gap scores 0 as a
    // letter gap; as a word gap the Gaussian gives about -5.6, below 0-4, so -4 is kept.
    for (std::size_t d = shortest_; d < word_.size(); ++d) {
        const double x = static_cast<double>(d) / unit;
        const double letter = -0.5 * Square((x - LetterGap) / LetterSpread);
        if (d < letter_.size()) letter_[d] = letter;
        word_[d] = std::max(-0.5 * Square((x - WordGap) / WordSpread), letter - RunTogetherCost);
    }
}

const std::vector<double>& GapPriors::Inside(Role after) const {
    return WordGapBefore(after) ? word_ : letter_;
}

double GapPriors::operator()(const Role* before, Role after, std::size_t steps) const {
    // The first character has no gap before it, so it costs nothing.
    if (!before) return 0;
    if (after == Role::Junk) {
        // Junk after junk needs only the shortest gap; junk after anything else needs the frame
        // gap.
        const std::size_t least = *before == Role::Junk ? junkGap_ : frameGap_;
        return steps >= least ? 0 : Never;
    }
    if (after == Role::Tag) return steps >= frameGap_ ? 0 : Never;
    const std::vector<double>& prior = Inside(after);
    // Gaps past the table's end, over 5.5 or 12 units, are impossible.
    return steps < prior.size() ? prior[steps] : Never;
}

}  // namespace kestrin::cwaudio
