#pragma once
// The frame lines of a text kept per paragraph, so that an edit re-reads only the paragraphs it
// touched while the stores come out exactly as decoding the whole text would leave them. The
// input box keeps its text as paragraphs; with 10,000 lines in it, reading the whole text again
// on every keystroke would cost many times the keystroke itself.

#include <cstddef>
#include <string_view>
#include <vector>

#include "core/decoder.h"

namespace kestrin {

class FrameLineCache {
  public:
    // The frame lines of one paragraph, in order (a paragraph may hold several lines).
    using Paragraph = std::vector<FrameLine>;

    static Paragraph ReadParagraph(std::string_view text);

    std::size_t size() const { return paragraphs_.size(); }

    // Replaces `removed` paragraphs from `first` on with `added`. False, changing nothing, when
    // the range lies outside the paragraphs held.
    bool Replace(std::size_t first, std::size_t removed, std::vector<Paragraph> added);

    // Counts and stores the frames as DecodeBeaconText would over the paragraphs joined by line
    // breaks. Only paragraphs up to the 100th frame of each kind are visited.
    void Apply(Module1& module) const;

  private:
    std::vector<Paragraph> paragraphs_;
    int s1Count_ = 0;
    int s2Count_ = 0;
};

}  // namespace kestrin
