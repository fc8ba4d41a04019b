/*
 * Keeps, for each paragraph, the frame lines ReadFrameLine found in it, with running totals of S1
 * and S2 frames over all paragraphs. Replace takes the removed paragraphs' frames off the totals,
 * adds the new ones and splices the vector, so only the edited paragraphs are ever re-read. Apply
 * then walks the paragraphs in order to fill the stores.
 */
#include "core/frame_line_cache.h"

#include <algorithm>
#include <iterator>

#include "core/text_lines.h"

namespace kestrin {
namespace {

void Count(const FrameLineCache::Paragraph& paragraph, int sign, int& s1, int& s2) {
    for (const FrameLine& frame : paragraph) (frame.kind == FrameKind::S1 ? s1 : s2) += sign;
}

}  // namespace

FrameLineCache::Paragraph FrameLineCache::ReadParagraph(std::string_view text) {
    Paragraph frames;
    ForEachLine(text, [&frames](std::string_view line) {
        if (const auto frame = ReadFrameLine(line)) frames.push_back(*frame);
    });
    return frames;
}

bool FrameLineCache::Replace(std::size_t first, std::size_t removed, std::vector<Paragraph> added) {
    // Written as removed > size - first so that first + removed cannot overflow; first equal to
    // size with removed 0 appends at the end.
    if (first > paragraphs_.size() || removed > paragraphs_.size() - first) return false;
    const auto begin = paragraphs_.begin() + static_cast<std::ptrdiff_t>(first);
    for (auto it = begin; it != begin + static_cast<std::ptrdiff_t>(removed); ++it)
        Count(*it, -1, s1Count_, s2Count_);
    for (const Paragraph& paragraph : added) Count(paragraph, +1, s1Count_, s2Count_);

    // Typing within a line replaces one paragraph by one: no paragraph after it moves.
    const std::size_t common = std::min(removed, added.size());
    // The first `common` new paragraphs overwrite removed ones in place, so only the surplus is
    // erased or inserted.
    std::move(added.begin(), added.begin() + static_cast<std::ptrdiff_t>(common), begin);
    const auto rest = begin + static_cast<std::ptrdiff_t>(common);
    if (removed > common) {
        paragraphs_.erase(rest, rest + static_cast<std::ptrdiff_t>(removed - common));
    } else {
        paragraphs_.insert(
            rest, std::make_move_iterator(added.begin() + static_cast<std::ptrdiff_t>(common)),
            std::make_move_iterator(added.end()));
    }
    return true;
}

void FrameLineCache::Apply(Module1& module) const {
    // E.g. 150 S1 frames: 100 are stored, and S1Count ends at 150.
    const int s1Stored = std::min(s1Count_, SlotCount);
    const int s2Stored = std::min(s2Count_, SlotCount);
    module.S1Count = 0;
    module.S2Count = 0;
    for (const Paragraph& paragraph : paragraphs_) {
        if (module.S1Count == s1Stored && module.S2Count == s2Stored) break;
        for (const FrameLine& frame : paragraph) {
            const int stored = frame.kind == FrameKind::S1 ? module.S1Count : module.S2Count;
            // A frame past the 100th of its kind is skipped, while frames of the other kind in the
            // same paragraph are still stored.
            if (stored < SlotCount) AddFrame(module, frame);
        }
    }
    // The full totals, not the stored ones, as a decode of the whole text would leave them.
    module.S1Count = s1Count_;
    module.S2Count = s2Count_;
}

}  // namespace kestrin
