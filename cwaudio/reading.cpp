#include "cwaudio/reading.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "cwaudio/margins.h"
#include "cwaudio/morse.h"

namespace kestrin::cwaudio {

namespace {

constexpr double WordBreakUnits = 5;  // a longer gap between plain characters parts words
constexpr double FrameUnits = 170;    // the longest frame: "S2 00 00 00 00" and its gaps
constexpr double LevelTolerance = 0.2;
constexpr double MostMisfit = 1;  // the mean square misfit of a frame's marks, in spreads
constexpr double UnfitConfidence = ConfidenceGate / 2;

double Square(double x) {
    return x * x;
}

// Whether the marks of a frame as read are as strong as the level the search assumed, within
// what noise and the keying's own edges allow. In a fade the level was wrong for some of them
// (far too high in a null, too low on a peak), in an overlap another signal added to them:
// the margins, which lean on that level, then say more than they know.
bool LevelFits(const std::vector<PathSymbol>& path, std::size_t first, std::size_t last,
               const Lattice& lattice) {
    double misfit = 0;
    int marks = 0;
    for (std::size_t i = first; i < last; ++i) {
        for (const Lattice::MarkFit& fit :
             lattice.MarkFits(path[i].character, path[i].scale, path[i].start)) {
            // A radius in noise of unit variance spreads by about 0.7; the keyer's rounded edges
            // and a level known to a decibel or so by a share of the radius.
            const double spread = std::sqrt(0.5 + Square(LevelTolerance * fit.expected));
            misfit += Square((fit.radius - fit.expected) / spread);
            ++marks;
        }
    }
    return marks == 0 || misfit / marks <= MostMisfit;
}

bool FrameAt(const std::vector<PathSymbol>& path, std::size_t i) {
    if (path[i].role != Role::Tag || i + FrameCharacters > path.size()) return false;
    for (std::size_t k = 1; k < FrameCharacters; ++k)
        if (path[i + k].role != static_cast<Role>(static_cast<std::size_t>(Role::Tag) + k))
            return false;
    return true;
}

Heard Make(const std::vector<PathSymbol>& path, std::size_t first, std::size_t last,
           Heard::Kind kind, const Lattice& lattice, double stepSeconds) {
    Heard heard;
    heard.kind = kind;
    heard.startSeconds = static_cast<double>(path[first].start) * stepSeconds;
    heard.endSeconds = static_cast<double>(path[last - 1].end) * stepSeconds;
    if (kind == Heard::Kind::Frame) {
        heard.margins = FrameMargins(path, first, lattice);
    } else {
        for (std::size_t i = first; i < last; ++i)
            heard.margins.push_back(TextMargin(path, i, lattice));
    }
    heard.confidence = *std::min_element(heard.margins.begin(), heard.margins.end());
    if (kind == Heard::Kind::Frame && !LevelFits(path, first, last, lattice))
        heard.confidence = std::min(heard.confidence, UnfitConfidence);
    for (std::size_t i = first; i < last; ++i) {
        const std::size_t place = i - first;
        if (kind == Heard::Kind::Frame && place >= 2 && place % 2 == 0) heard.text += ' ';
        heard.text += MorseAlphabet()[static_cast<std::size_t>(path[i].character)].character;
    }
    return heard;
}

}  // namespace

std::vector<Heard> ReadPath(const std::vector<PathSymbol>& path, const Lattice& lattice,
                            const ReadingLimits& limits, std::size_t& releasedTo) {
    std::vector<Heard> heard;
    const auto wordBreak = static_cast<std::size_t>(WordBreakUnits * lattice.unit());
    const auto frameReach = static_cast<std::size_t>(FrameUnits * lattice.unit());
    std::size_t i = 0;
    while (i < path.size()) {
        // What lies before the last item given out is done with. It may begin in the middle of
        // a frame, where the path's oldest kept steps cut it.
        if (path[i].start < limits.from) {
            ++i;
            continue;
        }
        std::size_t last = i + 1;
        Heard::Kind kind = Heard::Kind::Text;
        if (FrameAt(path, i)) {
            kind = Heard::Kind::Frame;
            last = i + FrameCharacters;
        } else if (path[i].role == Role::Junk) {
            while (last < path.size() && path[last].role == Role::Junk &&
                   path[last].start < path[last - 1].end + wordBreak)
                ++last;
        } else if (!limits.all) {
            break;  // a frame still being heard
        }
        const bool settled = limits.all || path[last - 1].end <= limits.settledTo;
        // Plain text could still turn out to be the start of a frame, until a frame follows it
        // or a frame's length has passed.
        const bool textOpen = kind == Heard::Kind::Text && !limits.all &&
                              !(last < path.size() && FrameAt(path, last)) &&
                              path[last - 1].end + frameReach > limits.settledTo;
        if (!settled || textOpen) break;
        heard.push_back(Make(path, i, last, kind, lattice, limits.stepSeconds));
        releasedTo = path[last - 1].end;
        i = last;
    }
    return heard;
}

}  // namespace kestrin::cwaudio
