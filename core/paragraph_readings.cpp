/*
 * Keeps the per-paragraph readings of a text, and the totals over them, in step through edits.
 * ReadParagraph reads the lines of one paragraph. Replace and ReplaceRead splice new paragraphs
 * in, taking the old paragraphs' counts out of totals_ and adding the new ones. Relink then redoes
 * the link of a first line to the line before it on each side of the splice. Each reading changed
 * here is taken out of totals_ before the change and counted back after it. Apply fills the frame
 * stores from the held readings, and the remaining lookups convert between a LinePlace, a frame's
 * number within its kind, and a line number in the whole text.
 */
#include "core/paragraph_readings.h"

#include <algorithm>
#include <iterator>

#include "core/decoder.h"
#include "core/text_lines.h"

namespace kestrin {

ParagraphReadings::Paragraph ParagraphReadings::ReadParagraph(std::string_view text) {
    Paragraph paragraph;
    std::size_t lines = 0;
    // Only '\n' ends a line here: the box has already made paragraphs of every other break.
    std::size_t start = 0;
    while (true) {
        // find returns npos when no '\n' remains, and min turns that into the text's end, so the
        // last line and an empty text still yield a reading: "a\n" reads as "a" followed by an
        // empty second line.
        const std::size_t end = std::min(text.find('\n', start), text.size());
        LineReading reading = ReadBeaconLine(text.substr(start, end - start));
        if (lines++ == 0) {
            paragraph.line = reading;
        } else {
            // Each later line is linked to the line before it before being copied into more, so
            // the stored copy holds the linked reading.
            LinkSplitFrame(&paragraph.Line(paragraph.LineCount() - 1), reading);
            paragraph.more.push_back(reading);
        }
        if (end == text.size()) break;
        start = end + 1;
    }
    return paragraph;
}

namespace {

void Count(ReadingTotals& totals, const ParagraphReadings::Paragraph& paragraph, int sign) {
    totals.Count(paragraph.line, sign);
    for (std::size_t i = 0; i < paragraph.more.size(); ++i) totals.Count(paragraph.more[i], sign);
}

const LineReading& LastLine(const ParagraphReadings::Paragraph& paragraph) {
    return paragraph.Line(paragraph.LineCount() - 1);
}

}  // namespace

bool ParagraphReadings::Replace(std::size_t first, std::size_t removed,
                                std::vector<Paragraph> added) {
    ReadText read{std::move(added), {}};
    // Within the new paragraphs, each first line is linked to the last line of the paragraph
    // before it. The first new paragraph is linked to the held text later, by Relink(first).
    for (std::size_t p = 1; p < read.paragraphs.size(); ++p)
        LinkSplitFrame(&LastLine(read.paragraphs[p - 1]), read.paragraphs[p].line);
    // Counting comes after linking, so the totals hold the linked readings.
    for (const Paragraph& paragraph : read.paragraphs) Count(read.totals, paragraph, +1);
    return ReplaceRead(first, removed, std::move(read));
}

bool ParagraphReadings::ReplaceRead(std::size_t first, std::size_t removed, ReadText read) {
    // The second test is written as a subtraction so that first + removed cannot overflow.
    if (first > paragraphs_.size() || removed > paragraphs_.size() - first) return false;
    std::vector<Paragraph>& added = read.paragraphs;
    const std::size_t after = first + added.size();  // the first paragraph after the new ones
    // Here no held paragraph stands before or after the new ones, so nothing is relinked.
    if (first == 0 && removed == paragraphs_.size()) {
        // A new text: nothing to keep.
        paragraphs_ = std::move(added);
        totals_ = read.totals;
        return true;
    }
    const auto begin = paragraphs_.begin() + static_cast<std::ptrdiff_t>(first);
    // The old paragraphs' counts are taken out before they are overwritten.
    for (auto it = begin; it != begin + static_cast<std::ptrdiff_t>(removed); ++it)
        Count(totals_, *it, -1);
    totals_.Add(read.totals);

    // Typing within a line replaces one paragraph by one: no paragraph after it moves.
    const std::size_t common = std::min(removed, added.size());
    // Example: with 10 paragraphs, first 3, removed 1 and one added, common is 1. The new
    // paragraph is moved into slot 3, and the insert below gets an empty range.
    std::move(added.begin(), added.begin() + static_cast<std::ptrdiff_t>(common), begin);
    const auto rest = begin + static_cast<std::ptrdiff_t>(common);
    if (removed > common) {
        paragraphs_.erase(rest, rest + static_cast<std::ptrdiff_t>(removed - common));
    } else {
        paragraphs_.insert(
            rest, std::make_move_iterator(added.begin() + static_cast<std::ptrdiff_t>(common)),
            std::make_move_iterator(added.end()));
    }
    // A split frame's rest is read with the line before it, which may have changed on either
    // side of the new paragraphs.
    Relink(first);
    // after is the paragraph that now follows the new ones. When nothing is added it equals first,
    // so the paragraph that moved up into first is linked to its new predecessor.
    Relink(after);
    return true;
}

void ParagraphReadings::Relink(std::size_t paragraph) {
    // Indices past the end, such as after when the new paragraphs end the text, are ignored, as is
    // a first line whose bytesOnly is 0.
    if (paragraph >= paragraphs_.size() || paragraphs_[paragraph].line.bytesOnly == 0) return;
    LineReading& line = paragraphs_[paragraph].line;
    // The reading's counts are taken out before LinkSplitFrame changes it and put back after.
    // Paragraph 0 is linked to nullptr.
    totals_.Count(line, -1);
    LinkSplitFrame(paragraph > 0 ? &LastLine(paragraphs_[paragraph - 1]) : nullptr, line);
    totals_.Count(line, +1);
}

FramePlaces ParagraphReadings::Apply(FrameStores& frames, const ConversionRows& table) const {
    FramePlaces places;
    // Counts start at 0 for the walk. Afterwards they are set to the full totals, which may exceed
    // the number of frames given a slot.
    for (const FrameKind kind : FrameKinds) frames[kind].count = 0;
    // stored(kind) becomes true once the kind's count reaches the lesser of its total frames and
    // SlotCount. For example, a text with 2 S1 frames stops storing S1 after the second one.
    auto stored = [&](FrameKind kind) {
        return std::min(totals_.Frames(kind), SlotCount) == frames[kind].count;
    };
    for (std::size_t p = 0; p < paragraphs_.size(); ++p) {
        // The walk ends once both S1 and S2 are stored, which is why only paragraphs up to the
        // last stored frame are visited.
        if (stored(FrameKind::S1) && stored(FrameKind::S2)) break;
        const Paragraph& paragraph = paragraphs_[p];
        for (std::size_t i = 0; i < paragraph.LineCount(); ++i) {
            const LineReading& reading = paragraph.Line(i);
            if (!reading.IsFrame() || stored(reading.frame.kind)) continue;
            const auto k = static_cast<std::size_t>(reading.frame.kind);
            // first keeps the first frame stored of each kind, while lastStored is overwritten on
            // every store.
            if (!places.first[k].Exists()) places.first[k] = {p, i};
            places.lastStored[k] = {p, i};
            StoreFrame(frames, table, reading.frame);
        }
    }
    for (const FrameKind kind : FrameKinds) frames[kind].count = totals_.Frames(kind);
    places.readout = places.first;
    return places;
}

int ParagraphReadings::FrameNumber(LinePlace place) const {
    if (place.paragraph >= paragraphs_.size()) return 0;
    const Paragraph& at = paragraphs_[place.paragraph];
    if (place.line >= at.LineCount() || !at.Line(place.line).IsFrame()) return 0;
    const FrameKind kind = at.Line(place.line).frame.kind;
    int number = 0;
    // Counts frames of the same kind up to and including place, so the cost grows with how far
    // into the text the line stands.
    for (std::size_t p = 0; p <= place.paragraph; ++p) {
        const Paragraph& paragraph = paragraphs_[p];
        const std::size_t lines = p == place.paragraph ? place.line + 1 : paragraph.LineCount();
        for (std::size_t i = 0; i < lines; ++i) {
            const LineReading& reading = paragraph.Line(i);
            number += static_cast<int>(reading.IsFrame() && reading.frame.kind == kind);
        }
    }
    return number;
}

LinePlace ParagraphReadings::FramePlace(FrameKind kind, int number) const {
    int seen = 0;
    LinePlace found;
    ForEachFrame([&](LinePlace place, std::size_t, const LineReading& reading) {
        // seen rises only for frames of the kind, so a number below 1 never matches and None comes
        // back. The walk goes on to the end after a match, leaving found unchanged.
        if (!found.Exists() && reading.frame.kind == kind && ++seen == number) found = place;
    });
    return found;
}

LinePlace ParagraphReadings::LastFrame(FrameKind kind, LinePlace passedOver) const {
    // The totals answer "none" without walking the text.
    if (totals_.Frames(kind) == 0) return {};
    for (std::size_t p = paragraphs_.size(); p-- > 0;) {
        const Paragraph& paragraph = paragraphs_[p];
        for (std::size_t i = paragraph.LineCount(); i-- > 0;) {
            const LineReading& reading = paragraph.Line(i);
            const LinePlace place{p, i};
            if (reading.IsFrame() && reading.frame.kind == kind && place != passedOver)
                return place;
        }
    }
    return {};
}

std::size_t ParagraphReadings::LineNumber(LinePlace place) const {
    std::size_t number = place.line + 1;
    // A paragraph index past the end counts the lines of all paragraphs.
    for (std::size_t p = 0; p < place.paragraph && p < paragraphs_.size(); ++p)
        number += paragraphs_[p].LineCount();
    return number;
}

}  // namespace kestrin
