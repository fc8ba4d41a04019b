#pragma once
// Cutting text that arrives in pieces (a file read block by block, a pipe) into the lines
// ForEachLine cuts from the whole text: CR LF, a lone CR and a lone LF each end a line, a CR LF
// split between two pieces is one line end, and a final line end adds no empty line after it.
// Memory stays bounded whatever the input: of a line longer than `keep` bytes only its first
// `keep` bytes are held, and its length is still counted, so a reader can tell it was cut.

#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

namespace kestrin {

// A frame line is a few dozen bytes; a line this long is something else, whole or cut.
inline constexpr std::size_t LongestKeptLine = std::size_t{64} * 1024;

struct StreamLine {
    std::size_t number = 0;  // 1-based
    std::string_view text;   // the line, or its first `keep` bytes; valid during the call only
    std::size_t length = 0;  // bytes of the whole line

    bool Cut() const { return length > text.size(); }
};

class LineStream {
  public:
    explicit LineStream(std::size_t keep = LongestKeptLine) : keep_(keep) {}

    // Hands every line the piece completes to handle(const StreamLine&). Lines that lie wholly
    // inside the piece are handed over without a copy.
    template <typename LineHandler>
    void Feed(std::string_view piece, LineHandler&& handle);

    // The end of the text: hands over its last line when no line end follows it.
    template <typename LineHandler>
    void Finish(LineHandler&& handle);

    // Lines handed over so far.
    std::size_t LineCount() const { return number_; }

  private:
    void Hold(std::string_view part) {
        held_ += part.size();
        if (heldText_.size() < keep_) heldText_.append(part.substr(0, keep_ - heldText_.size()));
    }

    template <typename LineHandler>
    void End(std::string_view part, LineHandler& handle) {
        if (held_ == 0) {
            handle(StreamLine{++number_, part.substr(0, keep_), part.size()});
            return;
        }
        Hold(part);
        handle(StreamLine{++number_, heldText_, held_});
        heldText_.clear();
        held_ = 0;
    }

    std::string heldText_;  // the start of a line whose end has not arrived yet
    std::size_t held_ = 0;  // its length so far, beyond what heldText_ keeps
    std::size_t number_ = 0;
    std::size_t keep_;
    bool afterCr_ = false;  // the last piece ended with a CR: an LF opening the next belongs to it
};

template <typename LineHandler>
void LineStream::Feed(std::string_view piece, LineHandler&& handle) {
    const char* pos = piece.data();
    const char* const end = pos + piece.size();
    if (pos == end) return;
    if (afterCr_) {
        afterCr_ = false;
        if (*pos == '\n') ++pos;
    }
    // Each CR is searched for once, not once per line, so text without CR costs one memchr for
    // CR per piece and one for LF per line.
    auto findCr = [end](const char* from) {
        const auto* cr =
            static_cast<const char*>(std::memchr(from, '\r', static_cast<std::size_t>(end - from)));
        return cr == nullptr ? end : cr;
    };
    const char* nextCr = findCr(pos);
    while (pos < end) {
        const auto* lineEnd = static_cast<const char*>(
            std::memchr(pos, '\n', static_cast<std::size_t>(nextCr - pos)));
        if (lineEnd == nullptr) lineEnd = nextCr;
        if (lineEnd == end) {
            Hold(std::string_view(pos, static_cast<std::size_t>(end - pos)));
            return;
        }
        End(std::string_view(pos, static_cast<std::size_t>(lineEnd - pos)), handle);
        pos = lineEnd + 1;
        if (*lineEnd == '\r') {
            if (pos == end) {
                afterCr_ = true;
                return;
            }
            if (*pos == '\n') ++pos;
            nextCr = findCr(pos);
        }
    }
}

template <typename LineHandler>
void LineStream::Finish(LineHandler&& handle) {
    if (held_ > 0) End(std::string_view(), handle);
    afterCr_ = false;
}

}  // namespace kestrin
