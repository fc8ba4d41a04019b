/*
 * Lays the decoder's items out, in order, as copy lines: a frame always gets a line of its own and
 * closes any open text line, while text items in a row share one line.
 */
#include "cwaudio/copy_lines.h"

#include <algorithm>

namespace kestrin::cwaudio {

std::vector<CopyLine> CopyLines(const std::vector<Heard>& heard) {
    std::vector<CopyLine> lines;
    bool textOpen = false;
    for (const Heard& item : heard) {
        if (item.kind == Heard::Kind::Frame) {
            lines.push_back({item.text, true, item.sure(), item.startSeconds, item.endSeconds,
                             item.confidence, item.toneHz});
            textOpen = false;
            continue;
        }
        // The first text after a frame, or at the start, opens a new line, which is never marked
        // as sure.
        if (!textOpen) {
            lines.push_back({item.text, false, false, item.startSeconds, item.endSeconds,
                             item.confidence, item.toneHz});
            textOpen = true;
            continue;
        }
        // Further text joins the open line after a blank, and that line now ends where this item
        // ends.
        CopyLine& line = lines.back();
        line.text += ' ' + item.text;
        line.endSeconds = item.endSeconds;
        line.confidence = std::min(line.confidence, item.confidence);
    }
    return lines;
}

}  // namespace kestrin::cwaudio
