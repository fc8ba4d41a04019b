#pragma once
// The readings of a text kept per paragraph, so that an edit re-reads only the paragraphs it
// touched while the stores come out exactly as decoding the whole text would leave them. The
// input box keeps its text as paragraphs; with 10,000 lines in it, reading the whole text again
// on every keystroke would cost many times the keystroke itself.

#include <array>
#include <cstddef>
#include <limits>
#include <memory>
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
    // Lines not read though meant as frames; a line holding two frames counts twice, as both
    // its frames are lost.
    int nearMisses = 0;

    int Frames(FrameKind kind) const { return frames[static_cast<std::size_t>(kind)]; }
    // Adds a line's reading (sign +1) or takes it away (-1).
    void Count(const LineReading& reading, int sign) {
        const bool frame = reading.IsFrame();
        frames[static_cast<std::size_t>(reading.frame.kind)] += frame ? sign : 0;
        doubtful += frame && reading.IsDoubtful() ? sign : 0;
        nearMisses += sign * (static_cast<int>(reading.IsNearMiss()) +
                              static_cast<int>(reading.reason == NearMissReason::TwoFrames));
    }
    void Add(const ReadingTotals& other) {
        for (std::size_t k = 0; k < frames.size(); ++k) frames[k] += other.frames[k];
        doubtful += other.doubtful;
        nearMisses += other.nearMisses;
    }
};

// Where the frames the window shows stand: the first of each kind, the last of each kind that got
// a slot, and the readout's (the first, or during a pass the newest). None when the text has no
// frame of that kind.
struct FramePlaces {
    std::array<LinePlace, FrameKinds.size()> first;
    std::array<LinePlace, FrameKinds.size()> lastStored;
    std::array<LinePlace, FrameKinds.size()> readout;

    LinePlace First(FrameKind kind) const { return first[static_cast<std::size_t>(kind)]; }
    LinePlace LastStored(FrameKind kind) const {
        return lastStored[static_cast<std::size_t>(kind)];
    }
    LinePlace Readout(FrameKind kind) const { return readout[static_cast<std::size_t>(kind)]; }
};

// U+2029 PARAGRAPH SEPARATOR in UTF-8: what a text box's text holds between its paragraphs.
inline constexpr std::string_view ParagraphSeparator = "\xE2\x80\xA9";

// The lines of a paragraph after its first. Nearly always there are none, and then they take
// one pointer: a pasted text of a million lines is a million paragraphs.
class MoreLines {
  public:
    MoreLines() = default;
    MoreLines(const MoreLines& other)
        : lines_(other.lines_ ? std::make_unique<std::vector<LineReading>>(*other.lines_)
                              : nullptr) {}
    MoreLines(MoreLines&&) noexcept = default;
    MoreLines& operator=(const MoreLines& other) { return *this = MoreLines(other); }
    MoreLines& operator=(MoreLines&&) noexcept = default;
    ~MoreLines() = default;

    std::size_t size() const { return lines_ ? lines_->size() : 0; }
    const LineReading& operator[](std::size_t i) const { return (*lines_)[i]; }
    LineReading& emplace_back() {
        if (!lines_) lines_ = std::make_unique<std::vector<LineReading>>();
        return lines_->emplace_back();
    }
    void push_back(const LineReading& reading) { emplace_back() = reading; }

  private:
    std::unique_ptr<std::vector<LineReading>> lines_;
};

class ParagraphReadings {
  public:
    // The lines of one paragraph: most paragraphs are one line, held without an allocation.
    struct Paragraph {
        LineReading line;  // the first line
        MoreLines more;    // lines after line breaks inside the paragraph

        std::size_t LineCount() const { return 1 + more.size(); }
        const LineReading& Line(std::size_t i) const { return i == 0 ? line : more[i - 1]; }
    };

    // Paragraphs read in one pass, with what they hold.
    struct ReadText {
        std::vector<Paragraph> paragraphs;
        ReadingTotals totals;
    };

    // Reads a paragraph's text; a line break inside it ('\n') starts another line. Its first
    // line is read without the line before it: Replace links it.
    static Paragraph ReadParagraph(std::string_view text);

    // Reads paragraphs as a text box hands them out, in UTF-8: ParagraphSeparator ends a
    // paragraph, '\n' a line within one. Always at least one paragraph. The readings are
    // ReadParagraph's, at close to the speed of counting the lines (paragraph_scan.cpp).
    static ReadText ReadParagraphs(std::string_view text);

    std::size_t size() const { return paragraphs_.size(); }
    const Paragraph& operator[](std::size_t i) const { return paragraphs_[i]; }
    const ReadingTotals& totals() const { return totals_; }

    // Replaces `removed` paragraphs from `first` on with `added`. False, changing nothing, when
    // the range lies outside the paragraphs held. A split frame's rest is read with the line
    // before it (LinkSplitFrame), so the paragraph after the new ones may read otherwise too.
    bool Replace(std::size_t first, std::size_t removed, std::vector<Paragraph> added);
    // The same with paragraphs ReadParagraphs read, whose totals are already counted and whose
    // lines are already linked among themselves. Replacing every paragraph keeps nothing of the
    // old ones.
    bool ReplaceRead(std::size_t first, std::size_t removed, ReadText added);

    // Counts and stores the frames as DecodeBeaconText would over the paragraphs joined by line
    // breaks. Only paragraphs up to the last frame that gets a slot are visited.
    FramePlaces Apply(FrameStores& frames, const ConversionRows& table) const;

    // The frame's number among the frames of its kind, from 1; 0 when the line is no frame.
    int FrameNumber(LinePlace place) const;

    // Where the frame of the kind with this number (from 1) stands; None when there is none.
    LinePlace FramePlace(FrameKind kind, int number) const;

    // The last frame line of the kind other than `passedOver` (the line a receiver is still
    // writing); None when there is none. Walks back from the end, so a live pass costs a few
    // lines.
    LinePlace LastFrame(FrameKind kind, LinePlace passedOver = {}) const;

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
    // Links the first line of the paragraph to the last line of the one before.
    void Relink(std::size_t paragraph);

    std::vector<Paragraph> paragraphs_;
    ReadingTotals totals_;
};

}  // namespace kestrin
