#include "core/frame_lines.h"

#include <algorithm>

#include "core/beacon_line.h"
#include "core/cw_stream.h"
#include "core/near_miss.h"

namespace kestrin {
namespace {

using Line = FramesOnLinesLine;

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

char Upper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

std::vector<std::string_view> CutLines(std::string_view text) {
    std::vector<std::string_view> lines;
    for (std::size_t end = text.find('\n'); end != std::string_view::npos; end = text.find('\n')) {
        lines.push_back(text.substr(0, end));
        text.remove_prefix(end + 1);
    }
    lines.push_back(text);
    return lines;
}

bool StartsWithTag(std::string_view line) {
    return line.size() >= 2 && line[0] == 'S' && (line[1] == '1' || line[1] == '2');
}

// A line the split made, with where its characters stood in the text it split: the split keeps
// every character other than blanks, in order, and only upper-cases those of frames.
struct Piece {
    std::string_view text;
    std::vector<std::size_t> at;  // the place in the split text of each character but blanks
    std::size_t firstLine = 0;
    std::size_t lastLine = 0;
};

// Where each piece's characters came from; false if the split and the text do not match, which
// the split's rules rule out, so the text is then left as it is.
bool Locate(std::string_view run, std::string_view split, std::vector<Piece>& pieces) {
    std::size_t in = 0;
    for (const std::string_view line : CutLines(split)) {
        Piece piece{line, {}, 0, 0};
        for (const char c : line) {
            if (c == ' ') continue;
            while (in < run.size() && IsBlank(run[in])) ++in;
            if (in == run.size() || Upper(run[in]) != Upper(c)) return false;
            piece.at.push_back(in++);
        }
        if (!piece.at.empty()) pieces.push_back(std::move(piece));
    }
    return true;
}

// A frame the split made holds its tag and eight letters or digits, and ends where a word ends
// or where the next frame starts: otherwise it took characters from inside a word.
bool WholeFrame(std::string_view run, const Piece& piece, const Piece* next) {
    if (!StartsWithTag(piece.text)) return true;
    if (piece.at.size() != static_cast<std::size_t>(FrameLineLength)) return false;
    for (std::size_t i = 2; i < piece.at.size(); ++i) {
        if (!near_miss::IsAsciiAlnum(run[piece.at[i]])) return false;
    }
    const std::size_t after = piece.at.back() + 1;
    if (after == run.size() || IsBlank(run[after])) return true;
    return next != nullptr && next->at.front() == after && StartsWithTag(next->text);
}

// Splits lines [begin, end), none of them a frame or a line with a meaning of its own, as one
// running stream.
void SplitRun(const std::vector<std::string_view>& lines, std::size_t begin, std::size_t end,
              std::vector<Line>& out) {
    std::string run;
    std::vector<std::size_t> starts;
    for (std::size_t i = begin; i < end; ++i) {
        if (i > begin) run += '\n';
        starts.push_back(run.size());
        run += lines[i];
    }
    const std::string split = SplitCwStream(run);
    std::vector<Piece> pieces;
    if (!Locate(run, split, pieces)) {
        for (std::size_t i = begin; i < end; ++i) out.push_back({std::string(lines[i]), i});
        return;
    }
    const auto lineOf = [&](std::size_t at) {
        return begin +
               static_cast<std::size_t>(std::upper_bound(starts.begin(), starts.end(), at) -
                                        starts.begin()) -
               1;
    };
    for (Piece& piece : pieces) {
        piece.firstLine = lineOf(piece.at.front());
        piece.lastLine = lineOf(piece.at.back());
    }
    // Pieces that share a line of the text stand or fall together: a line is either split whole
    // or left as it is.
    for (std::size_t first = 0; first < pieces.size();) {
        std::size_t last = pieces[first].lastLine;
        std::size_t after = first + 1;
        while (after < pieces.size() && pieces[after].firstLine <= last)
            last = std::max(last, pieces[after++].lastLine);
        bool whole = true;
        for (std::size_t p = first; p < after && whole; ++p)
            whole = WholeFrame(run, pieces[p], p + 1 < pieces.size() ? &pieces[p + 1] : nullptr);
        if (whole) {
            for (std::size_t p = first; p < after; ++p) {
                const Piece& piece = pieces[p];
                const bool same =
                    piece.firstLine == piece.lastLine && lines[piece.firstLine] == piece.text;
                out.push_back({std::string(piece.text), same ? piece.firstLine : Line::NoSource});
            }
        } else {
            for (std::size_t i = pieces[first].firstLine; i <= last; ++i)
                out.push_back({std::string(lines[i]), i});
        }
        first = after;
    }
}

}  // namespace

std::vector<Line> PutFramesOnLines(std::string_view text) {
    const std::vector<std::string_view> lines = CutLines(text);
    std::vector<Line> out;
    LineReading previous;
    std::size_t runStart = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        LineReading reading = ReadBeaconLine(lines[i]);
        LinkSplitFrame(i > 0 ? &previous : nullptr, reading);
        previous = reading;
        std::string meant;
        if (reading.IsNearMiss()) meant = SuggestedLine(reading, lines[i]);
        if (!reading.IsFrame() && meant.empty()) continue;
        SplitRun(lines, runStart, i, out);
        out.push_back({meant.empty() ? std::string(lines[i]) : std::move(meant), i});
        runStart = i + 1;
    }
    SplitRun(lines, runStart, lines.size(), out);
    return out;
}

}  // namespace kestrin
