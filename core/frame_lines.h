#pragma once
// "Put each frame on its own line" over a whole text: the running CW text of a pasted stream made
// into frame lines, without ever making a frame the copy does not hold. A line that is a frame
// already stays as it is (a weak frame keeps its " ?"); a line that is no frame but has one
// obvious reading (the line meant, as its note offers it) becomes that frame. The rest is split
// by the stream's rules (see cw_stream.h), but only where every frame the split makes takes its
// eight characters from letters and digits and ends where a word ends: a split that would cut
// through a frame's bytes ('S2 8F-47-46-15' read as "S2 8F -4 7- 46") leaves the lines it
// touches as they are.

#include <cstddef>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

namespace kestrin {

struct FramesOnLinesLine {
    static constexpr std::size_t NoSource = std::numeric_limits<std::size_t>::max();
    std::string text;
    // The line of the text this line is, as it stood or as it was meant; NoSource for a line the
    // split made out of one or more lines.
    std::size_t source = NoSource;
};

// The lines of `text` ('\n' between them) with each frame on a line of its own.
std::vector<FramesOnLinesLine> PutFramesOnLines(std::string_view text);

}  // namespace kestrin
