#include "core/cw_stream.h"

#include "core/beacon_line.h"

namespace kestrin {
namespace {

constexpr int FrameBodyChars = FrameLineLength - 2;

bool IsContinuationByte(char c) {
    return (static_cast<unsigned char>(c) & 0xC0U) == 0x80U;
}

// Bytes in the UTF-8 character that starts with this byte; a byte that starts none (a stray
// continuation byte, 0xF8 and up) is a character on its own, as a text box shows it.
std::size_t CharacterLength(char lead) {
    const auto c = static_cast<unsigned char>(lead);
    if (c >= 0xC0U && c < 0xE0U) return 2;
    if (c >= 0xE0U && c < 0xF0U) return 3;
    if (c >= 0xF0U && c < 0xF8U) return 4;
    return 1;
}

bool IsLineBreak(std::string_view ch) {
    return ch == "\n" || ch == "\r";
}

bool IsBlank(std::string_view ch) {
    return ch == " " || ch == "\t" || IsLineBreak(ch);
}

bool IsS(std::string_view ch) {
    return ch == "S" || ch == "s";
}

bool IsHexDigit(std::string_view ch) {
    if (ch.size() != 1) return false;
    const char c = ch[0];
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

std::string UpperCase(std::string_view ch) {
    std::string upper(ch);
    if (upper.size() == 1 && upper[0] >= 'a' && upper[0] <= 'z')
        upper[0] = static_cast<char>(upper[0] - 'a' + 'A');
    return upper;
}

}  // namespace

std::string CwStreamSplitter::Feed(std::string_view piece) {
    std::string out;
    std::size_t pos = 0;
    // First complete the character the previous piece began.
    while (!partial_.empty() && pos < piece.size()) {
        if (!IsContinuationByte(piece[pos])) {
            // A broken sequence: the bytes so far are one character.
            const std::string ch = std::move(partial_);
            partial_.clear();
            Step(ch, out);
            break;
        }
        partial_ += piece[pos++];
        if (partial_.size() == CharacterLength(partial_[0])) {
            const std::string ch = std::move(partial_);
            partial_.clear();
            Step(ch, out);
        }
    }
    while (pos < piece.size()) {
        const std::size_t length = CharacterLength(piece[pos]);
        std::size_t n = 1;
        while (n < length && pos + n < piece.size() && IsContinuationByte(piece[pos + n])) ++n;
        if (n < length && pos + n == piece.size()) {
            partial_ = std::string(piece.substr(pos));
            break;
        }
        Step(piece.substr(pos, n), out);
        pos += n;
    }
    return out;
}

std::string CwStreamSplitter::Finish() {
    std::string out;
    if (!partial_.empty()) {
        const std::string ch = std::move(partial_);
        partial_.clear();
        Step(ch, out);
    }
    // A tag inside a word whose eight characters never came starts no frame.
    while (!probeDigit_.empty()) SettleProbe(false, out);
    if (!heldS_.empty()) ReleaseHeldS(out);
    *this = CwStreamSplitter();
    return out;
}

void CwStreamSplitter::Step(std::string_view ch, std::string& out) {
    if (!probeDigit_.empty()) return Probe(ch, out);
    const bool blank = IsBlank(ch);
    if (!heldS_.empty()) {
        // The held "S" waits for its next character that is not a blank.
        if (blank) {
            blankAfterS_ = true;
            lineBreakAfterS_ = lineBreakAfterS_ || IsLineBreak(ch);
            return;
        }
        if (ch == "1" || ch == "2") {
            if (!sInWord_) return StartFrame(ch, out);
            probeDigit_ = std::string(ch);
            probe_.clear();
            probeDigits_ = 0;
            return;
        }
        ReleaseHeldS(out);
    }
    if (blank) {
        if (mode_ == Mode::Text) {
            blank_ = true;
            lineBreak_ = lineBreak_ || IsLineBreak(ch);
        }
        wordChar_ = false;
        return;
    }
    if (IsS(ch)) {
        heldS_ = std::string(ch);
        sInWord_ = wordChar_;
        return;
    }
    if (mode_ == Mode::Frame) return FrameChar(ch, out);
    TextChar(ch, out);
}

// A tag inside a word: its characters are held until the eighth hexadecimal digit makes it a
// frame, or a character that is none makes the tag plain text.
void CwStreamSplitter::Probe(std::string_view ch, std::string& out) {
    probe_.emplace_back(ch);
    if (IsBlank(ch)) return;
    if (!IsHexDigit(ch)) return SettleProbe(false, out);
    if (++probeDigits_ == FrameBodyChars) SettleProbe(true, out);
}

// The held characters go through again, after the tag or after the "S" and digit as plain
// characters; a later "S" among them may start a tag of its own.
void CwStreamSplitter::SettleProbe(bool tag, std::string& out) {
    const std::string digit = std::move(probeDigit_);
    const std::vector<std::string> held = std::move(probe_);
    probeDigit_.clear();
    probe_.clear();
    probeDigits_ = 0;
    if (tag) {
        StartFrame(digit, out);
    } else {
        ReleaseHeldS(out);
        Step(digit, out);
    }
    for (const std::string& ch : held) Step(ch, out);
}

// The held "S" starts no tag: it is a character of the frame or of the plain text, and the
// blanks after it count as they would after any other character.
void CwStreamSplitter::ReleaseHeldS(std::string& out) {
    const std::string s = std::move(heldS_);
    heldS_.clear();
    const bool blank = blankAfterS_;
    const bool lineBreak = lineBreakAfterS_;
    blankAfterS_ = lineBreakAfterS_ = false;
    if (mode_ == Mode::Frame) {
        FrameChar(s, out);
    } else {
        TextChar(s, out);
        blank_ = blank;
        lineBreak_ = lineBreak;
    }
    wordChar_ = !blank;
}

void CwStreamSplitter::StartFrame(std::string_view digit, std::string& out) {
    heldS_.clear();
    blankAfterS_ = lineBreakAfterS_ = false;
    NewLine(out);
    out += 'S';
    out += digit;
    mode_ = Mode::Frame;
    frameChars_ = 0;
    lineOpen_ = blank_ = lineBreak_ = false;
    wordChar_ = true;
}

// A blank before each pair of characters: "S1 5A 8C 8B 8D".
void CwStreamSplitter::FrameChar(std::string_view ch, std::string& out) {
    if (frameChars_ % 2 == 0) out += ' ';
    out += UpperCase(ch);
    wordChar_ = true;
    if (++frameChars_ == FrameBodyChars) {
        mode_ = Mode::Text;
        lineOpen_ = false;
    }
}

void CwStreamSplitter::TextChar(std::string_view ch, std::string& out) {
    if (!lineOpen_ || lineBreak_) {
        NewLine(out);
        lineOpen_ = true;
    } else if (blank_) {
        out += ' ';
    }
    out += ch;
    blank_ = lineBreak_ = false;
    wordChar_ = true;
}

void CwStreamSplitter::NewLine(std::string& out) {
    if (written_) out += '\n';
    written_ = true;
}

std::string SplitCwStream(std::string_view text) {
    CwStreamSplitter splitter;
    std::string lines = splitter.Feed(text);
    lines += splitter.Finish();
    return lines;
}

}  // namespace kestrin
