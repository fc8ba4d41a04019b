#include "cli/input_decoder.h"

#include <cerrno>
#include <cstring>
#include <vector>

#include "core/beacon_line.h"
#include "core/box_text.h"

namespace kestrin::cli {
namespace {

// Editors on Windows start UTF-8 files with a byte order mark; pasted text never holds one.
constexpr std::string_view ByteOrderMark = "\xEF\xBB\xBF";

constexpr std::size_t ReadBlockSize = std::size_t{256} * 1024;

}  // namespace

bool InputDecoder::Decode(std::FILE* file, std::string_view name, std::string& reason) {
    name_ = name;
    previous_ = LineReading{};  // a file's first line continues no frame
    LineStream stream;
    auto read = [this](const StreamLine& line) { Read(line); };
    std::vector<char> block(ReadBlockSize);
    while (!out_.Failed()) {
        errno = 0;
        const std::size_t got = std::fread(block.data(), 1, block.size(), file);
        const int error = errno;
        stream.Feed(std::string_view(block.data(), got), read);
        if (got == block.size()) continue;
        if (std::ferror(file)) {
            reason = std::strerror(error != 0 ? error : EIO);
            return false;
        }
        break;
    }
    stream.Finish(read);
    return true;
}

void InputDecoder::Read(const StreamLine& line) {
    std::string_view text = line.text;
    if (line.number == 1 && text.starts_with(ByteOrderMark))
        text.remove_prefix(ByteOrderMark.size());
    if (line.Cut()) {
        // Only a run of blanks could make a frame line this long; the line is taken as none
        // and listed, so that the check never vouches for text it did not read.
        if (listing_ == Listing::Doubts) {
            ListDoubt(line.number,
                      std::to_string(line.length) + " bytes, too long for a frame line: not read",
                      {});
        }
        previous_ = LineReading{};
        return;
    }
    const std::string_view boxText = BoxLineText(text, scratch_);
    if (listing_ == Listing::Frames) {
        // The decoder's own question of every line; only the check needs the near misses.
        std::size_t body = 0;
        const std::optional<FrameKind> kind = FrameKindOf(boxText, body);
        std::optional<LineReading> read;
        if (kind) {
            read = ReadFrameLine(boxText, body, *kind);
        } else {
            read = ReadWeakFrame(boxText);
            if (!read) return;
        }
        const LineReading& reading = *read;
        const long long number = ++frames_[static_cast<std::size_t>(reading.frame.kind)];
        csv_.AppendFrame(out_.Text(), line.number, number, reading.frame, reading.doubtful);
        out_.WriteWhenFull();
        return;
    }
    LineReading reading = ReadBeaconLine(boxText);
    LinkSplitFrame(&previous_, reading);
    previous_ = reading;
    const std::string reason = Explain(reading, boxText, line.number);
    if (!reason.empty()) ListDoubt(line.number, reason, SuggestedLine(reading, boxText));
}

void InputDecoder::ListDoubt(std::size_t line, std::string_view reason,
                             std::string_view suggestion) {
    ++doubts_;
    std::string& out = out_.Text();
    AppendShown(out, name_);
    out += ':';
    out += std::to_string(line);
    out += ": ";
    AppendShown(out, reason);
    if (!suggestion.empty()) {
        out += SuggestionLead;
        AppendShown(out, suggestion);
    }
    out += '\n';
    out_.WriteWhenFull();
}

}  // namespace kestrin::cli
