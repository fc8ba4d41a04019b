#pragma once
// The readings of a text kept per paragraph, so that an edit re-reads only the paragraphs it
// touched while the stores come out exactly as decoding the whole text would leave them. The
// input box keeps its text as paragraphs; with 10,000 lines in it, reading the whole text again
// on every keystroke would cost many times the keystroke itself.

#include <array>
#include <cstddef>
#include <limits>
#include <string_view>
#include <vector>

#include "core/beacon_line.h"
#include "core/conversion_table.h"
#include "core/frame_store.h"

namespace kestrin {

// A line of the text: its paragraph and its line within the paragraph.
struct LinePlace {
    static constexpr std::size_t None = std::numeric_limits<std::size_t>::max();
    std::size_t paragraph = None;
    std::size_t line = 0;

    bool Exists() const { return paragraph != None; }
    friend bool operator==(const LinePlace&, const LinePlace&) = default;
    friend auto operator<=>(const LinePlace&, const LinePlace&) = default;
};

// What the text holds, for the summary an operator reads at a glance.
struct ReadingTotals {
    std::array<int, FrameKinds.size()> frames{};  // by kind
    int doubtful = 0;                             // frames with a doubtful byte
    int nearMisses = 0;                           // lines not read though meant as frames

    int Frames(FrameKind kind) const { return frames[static_cast<std::size_t>(kind)]; }
};

// Where the frames the window shows stand: the first of each kind (the readout's) and the last
// of each kind that got a slot. None when the text has no frame of that kind.
struct FramePlaces {
    std::array<LinePlace, FrameKinds.size()> first;
    std::array<LinePlace, FrameKinds.size()> lastStored;

    LinePlace First(FrameKind kind) const { return first[static_cast<std::size_t>(kind)]; }
    LinePlace LastStored(FrameKind kind) const {
        return lastStored[static_cast<std::size_t>(kind)];
    }
};

class ParagraphReadings {
  public:
    // The lines of one paragraph: most paragraphs are one line, held without an allocation.
    struct Paragraph {
        LineReading line;               // the first line
        std::vector<LineReading> more;  // lines after line breaks inside the paragraph

        std::size_t LineCount() const { return 1 + more.size(); }
        const LineReading& Line(std::size_t i) const { return i == 0 ? line : more[i - 1]; }
    };

    // Reads a paragraph's text; a line break inside it ('\n') starts another line.
    static Paragraph ReadParagraph(std::string_view text);

    std::size_t size() const { return paragraphs_.size(); }
    const Paragraph& operator[](std::size_t i) const { return paragraphs_[i]; }
    const ReadingTotals& totals() const { return totals_; }

    // Replaces `removed` paragraphs from `first` on with `added`. False, changing nothing, when
    // the range lies outside the paragraphs held.
    bool Replace(std::size_t first, std::size_t removed, std::vector<Paragraph> added);

    // Counts and stores the frames as DecodeBeaconText would over the paragraphs joined by line
    // breaks. Only paragraphs up to the last frame that gets a slot are visited.
    FramePlaces Apply(FrameStores& frames, const ConversionRows& table) const;

    // The frame's number among the frames of its kind, from 1; 0 when the line is no frame.
    int FrameNumber(LinePlace place) const;

    // Where the frame of the kind with this number (from 1) stands; None when there is none.
    LinePlace FramePlace(FrameKind kind, int number) const;

    // The line's number in the text, counted from 1 over the lines of all paragraphs.
    std::size_t LineNumber(LinePlace place) const;

    // Calls visit(place, lineNumber, reading) for every frame line, in text order, with the
    // line's number in the text counted from 1.
    template <typename Visit>
    void ForEachFrame(Visit&& visit) const {
        std::size_t lineNumber = 0;
        for (std::size_t p = 0; p < paragraphs_.size(); ++p) {
            const Paragraph& paragraph = paragraphs_[p];
            for (std::size_t i = 0; i < paragraph.LineCount(); ++i) {
                ++lineNumber;
                if (paragraph.Line(i).IsFrame())
                    visit(LinePlace{p, i}, lineNumber, paragraph.Line(i));
            }
        }
    }

  private:
    void Count(const Paragraph& paragraph, int sign);

    std::vector<Paragraph> paragraphs_;
    ReadingTotals totals_;
};

}  // namespace kestrin
