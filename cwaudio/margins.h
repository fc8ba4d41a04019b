#pragma once
// How sure the search is of each character it chose. A frame character's margin is a
// max-marginal: the best path through the frame with that character as heard, less the best
// with any rival in its place, every other character of the frame free to change and to move
// along with it. So a '1' that could as well be an '8' a little later, or a frame that could as
// well be read a character further on, shows a small margin. Plain text is measured more
// simply: the character against its rivals between its neighbours as they stand.
#include <cstddef>
#include <vector>

#include "cwaudio/lattice.h"

namespace kestrin::cwaudio {

// Margins, in nats, of the ten characters of the frame at path[first].
std::vector<double> FrameMargins(const std::vector<PathSymbol>& path, std::size_t first,
                                 const Lattice& lattice);

// The margin of the plain-text character at path[index].
double TextMargin(const std::vector<PathSymbol>& path, std::size_t index, const Lattice& lattice);

}  // namespace kestrin::cwaudio
