#pragma once
// Standard output written in large blocks: decoding appends text, and only a full buffer goes
// out, so a million frames cost a few hundred writes rather than a million.

#include <cstdio>
#include <string>
#include <string_view>

namespace kestrin::cli {

class BlockOutput {
  public:
    explicit BlockOutput(std::FILE* file) : file_(file) { text_.reserve(BlockSize + 4096); }

    // Append here, then call WriteWhenFull().
    std::string& Text() { return text_; }

    void WriteWhenFull() {
        if (text_.size() >= BlockSize) Write();
    }

    // Writes what is held and flushes the file. False once any write has failed.
    bool Write();

    bool Failed() const { return error_ != 0; }
    // The reason of the first failed write.
    std::string Reason() const;

  private:
    static constexpr std::size_t BlockSize = std::size_t{64} * 1024;

    std::FILE* file_;
    std::string text_;
    int error_ = 0;  // errno of the first failed write
};

// Appends text quoted from an input (a line, a file name) with control characters shown as
// escapes, so that none reaches the terminal and a tab is seen as one.
void AppendShown(std::string& out, std::string_view text);

}  // namespace kestrin::cli
