#pragma once
// Running CW text made into frame lines. A CW decoder writes what it hears as one stream
// ("VVV S1 5A 8C 8B 8D S2 8A 40 41 0C ..."), with breaks of its own where its pane wraps; the
// decoder of this program reads one frame per line.
//
// A frame starts at a tag: "S" or "s", blanks allowed, then "1" or "2"; it ends after eight more
// characters that are not blanks. A tag that starts a word always starts a frame; one inside a
// word ("VVVS15A8C8B8D", frames whose blanks were lost) only when the eight characters that
// follow it are hexadecimal digits, so that notes like "pass 14.03.2024" or "AOS 19:41" stay as
// they are. Inside a frame blanks and line breaks are passed over; a new tag before the eighth
// character ends the frame short. The frame is written on a line of its
// own as "S1 5A 8C 8B 8D", letters upper-cased. Everything else is plain text: it goes on lines
// of its own, its line breaks kept, blanks around it trimmed and runs of blanks made one.
// Blanks are space, tab, CR and LF. Text is UTF-8; a character of several bytes counts once.

#include <string>
#include <string_view>
#include <vector>

namespace kestrin {

// Splits a stream that arrives in pieces, so that a frame split across two pieces ("S2 8C" and
// " 3F 41 0C") comes out the same as when it arrives whole. Every call returns only text that
// no later piece can change, to be appended to what earlier calls returned; the undecided tail
// (blanks, an "S" that may start a tag, the first bytes of a character) is held back.
class CwStreamSplitter {
  public:
    // Takes the next piece; returns the text it settles.
    std::string Feed(std::string_view piece);

    // Ends the stream: returns the held-back tail, settled as it stands, and starts afresh.
    std::string Finish();

    // True before anything was returned since the start or the last Finish.
    bool AtStart() const { return !written_; }

    // True while the last line returned may still grow: a frame short of its eighth character,
    // or plain text that the next piece may continue. A frame line is complete at its eighth
    // character; plain text when the next line starts.
    bool LineOpen() const { return written_ && (mode_ == Mode::Frame || lineOpen_); }

  private:
    enum class Mode { Text, Frame };

    void Step(std::string_view ch, std::string& out);
    void Probe(std::string_view ch, std::string& out);
    void SettleProbe(bool tag, std::string& out);
    void ReleaseHeldS(std::string& out);
    void StartFrame(std::string_view digit, std::string& out);
    void FrameChar(std::string_view ch, std::string& out);
    void TextChar(std::string_view ch, std::string& out);
    void NewLine(std::string& out);

    Mode mode_ = Mode::Text;
    int frameChars_ = 0;      // characters after the tag so far
    bool written_ = false;    // a line has been started
    bool lineOpen_ = false;   // the current line holds plain text
    bool blank_ = false;      // blanks since the last plain character
    bool lineBreak_ = false;  // ... and one of them a line break
    bool wordChar_ = false;   // the last character was no blank: an "S" now is inside a word
    std::string heldS_;       // an "S" or "s" that may start a tag
    bool sInWord_ = false;    // ... inside a word
    bool blankAfterS_ = false;
    bool lineBreakAfterS_ = false;
    // A tag inside a word, held until its eight characters show whether they are all hexadecimal
    // digits: the digit, and the characters after it so far.
    std::string probeDigit_;
    std::vector<std::string> probe_;
    int probeDigits_ = 0;
    std::string partial_;  // first bytes of a character that the next piece completes
};

// The whole stream at once: the same as feeding it in any pieces and finishing.
std::string SplitCwStream(std::string_view text);

}  // namespace kestrin
