#pragma once
// Recordings decoded by the audio decoder: every frame heard, in the CSV the text inputs give
// plus the second it starts at in the recording and its confidence; or the copy as text lines;
// or, with --check, the frames heard too weakly to be sure of.

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "cli/output.h"
#include "core/beacon_line.h"
#include "core/conversion_table.h"
#include "core/frame_store.h"
#include "core/frame_table.h"

namespace kestrin::cli {

enum class AudioListing {
    Frames,  // CSV with start_s, confidence and tone_hz
    Lines,   // the copy as text lines
    Weak,    // frames below the confidence gate, as NAME: SECONDS s: FRAME: reason
    Sure,    // nothing written: the frames heard surely and read without doubt are collected
};

// A frame heard surely, and the second of the recording it starts at.
struct HeardFrame {
    FrameLine frame;
    double startSeconds = 0;
};

class AudioDecoder {
  public:
    AudioDecoder(const ConversionRows& table, AudioListing listing, BlockOutput& out)
        : csv_(table), listing_(listing), out_(out) {}

    // The CSV header, for AudioListing::Frames.
    static std::string HeaderLine();

    // Decodes the recording; false, with the reason, when it cannot be read or decoded.
    bool Decode(const std::string& path, std::string& reason);

    long long Weak() const { return weak_; }
    // AudioListing::Sure: the frames of the last recording decoded.
    const std::vector<HeardFrame>& sure() const { return sure_; }

  private:
    FrameCsvWriter csv_;
    AudioListing listing_;
    BlockOutput& out_;
    std::array<long long, FrameKinds.size()> frames_{};
    long long weak_ = 0;
    std::vector<HeardFrame> sure_;
};

}  // namespace kestrin::cli
