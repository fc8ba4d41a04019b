#pragma once
// What the audio decoder heard, as the lines of a copy: each frame on a line of its own, the
// plain text between two frames on one line. The command-line decoder writes these lines and
// the window appends them, so a recording reads the same in both.
#include <string>
#include <vector>

#include "cwaudio/decoder.h"

namespace kestrin::cwaudio {

struct CopyLine {
    std::string text;
    bool frame = false;
    bool sure = false;  // a frame at or above the confidence gate
    double startSeconds = 0, endSeconds = 0;
    double confidence = 0;  // a frame's; for plain text its weakest character's
    double toneHz = 0;      // the tone of the signal it was read from
};

std::vector<CopyLine> CopyLines(const std::vector<Heard>& heard);

}  // namespace kestrin::cwaudio
