#pragma once
// fldigi's own lines at the head of its receive pane. When fldigi starts it writes into the pane
// what it has loaded, each between two rules of "=" ("Read macros from: …", "Read Logbook: …").
// A follower that reads a pane from its start, as after fldigi restarted, must not take them
// for received copy.

#include <string>
#include <string_view>

namespace kestrin {

// Passes a pane's text on without the blocks between "=" rules at its head (and the blank lines
// around them). A block that does not close within a few lines is no banner and is passed on
// whole. Text is passed on as soon as a line at the head shows it is none: only "=" rules and
// blank lines are ever held back.
class FldigiBannerFilter {
  public:
    // Takes the next piece of the pane; returns what is no banner.
    std::string Feed(std::string_view piece);

    // Ends the pane: returns what was held back and is no banner, and starts afresh, as the
    // next pane may begin with a banner again.
    std::string Finish();

  private:
    enum class State { Head, Block, Passing };

    void EndLine(std::string& out);

    State state_ = State::Head;
    std::string line_;  // the line being read, while not passing
    std::string held_;  // the block read so far, the lines before line_
    int blockLines_ = 0;
};

}  // namespace kestrin
