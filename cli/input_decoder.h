#pragma once
// Decoding inputs read block by block, as the input box reads its text: the same line ends, the
// same reading of each line, every frame. The inputs are taken as if pasted one after another:
// frames are numbered through all of them, lines count within each.

#include <array>
#include <cstdio>
#include <string>
#include <string_view>

#include "cli/output.h"
#include "core/beacon_line.h"
#include "core/conversion_table.h"
#include "core/frame_store.h"
#include "core/frame_table.h"
#include "core/line_stream.h"

namespace kestrin::cli {

enum class Listing {
    Frames,  // the CSV of every frame
    Doubts,  // every doubtful or not-read line as NAME:LINE: reason[; suggested: LINE]
};

// What comes between a listed line's reason and the line it most likely meant.
inline constexpr std::string_view SuggestionLead = "; suggested: ";

class InputDecoder {
  public:
    InputDecoder(const ConversionRows& table, Listing listing, BlockOutput& out)
        : csv_(table), listing_(listing), out_(out) {}

    // Reads the file to its end; `name` labels its lines. False, with the reason, when it
    // cannot be read; what was read until then is decoded.
    bool Decode(std::FILE* file, std::string_view name, std::string& reason);

    // Lines listed as doubtful or not read so far.
    long long Doubts() const { return doubts_; }

  private:
    void Read(const StreamLine& line);
    void ListDoubt(std::size_t line, std::string_view reason, std::string_view suggestion);

    FrameCsvWriter csv_;
    Listing listing_;
    BlockOutput& out_;
    std::string_view name_;
    std::array<long long, FrameKinds.size()> frames_{};
    long long doubts_ = 0;
    std::string scratch_;
    LineReading previous_;  // --check: the line before, whose frame a line of bytes may end
};

}  // namespace kestrin::cli
