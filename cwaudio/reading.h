#pragma once
// The best path read as a copy: a frame for each run of tag, kind and eight bytes, words of
// plain text for the junk between, each character with its margin over its best rival.
#include <cstddef>
#include <vector>

#include "cwaudio/decoder.h"
#include "cwaudio/lattice.h"

namespace kestrin::cwaudio {

struct ReadingLimits {
    std::size_t from = 0;       // nothing that starts before this step (already given out)
    std::size_t settledTo = 0;  // only what ends by this step, unless `all`
    bool all = false;
    double stepSeconds = 0;
};

// Reads the path's settled frames and words in order; `releasedTo` becomes the end of the last.
std::vector<Heard> ReadPath(const std::vector<PathSymbol>& path, const Lattice& lattice,
                            const ReadingLimits& limits, std::size_t& releasedTo);

}  // namespace kestrin::cwaudio
