#pragma once
// Recordings decoded by the audio decoder: every frame heard, in the CSV the text inputs give
// plus the second it starts at in the recording, its confidence and, when the recording's start
// is known, the UTC time it was received (when its last element ended); or the copy as text
// lines; or, with --check, the frames heard too weakly to be sure of.

#include <array>
#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "archive/archive.h"
#include "cli/output.h"
#include "core/beacon_line.h"
#include "core/conversion_table.h"
#include "core/frame_store.h"
#include "core/frame_table.h"
#include "waterfall/waterfall.h"

namespace kestrin::cli {

enum class AudioListing {
    Frames,  // CSV with start_s, confidence, received_utc and tone_hz
    Lines,   // the copy as text lines
    Weak,    // frames below the confidence gate, as NAME: SECONDS s: FRAME: reason
    Sure,    // nothing written: the frames heard surely and read without doubt are collected
};

// A frame heard surely, and the second of the recording its last element ended at: the moment
// it was received.
struct HeardFrame {
    FrameLine frame;
    double endSeconds = 0;
};

using UtcTime = std::chrono::sys_time<std::chrono::milliseconds>;

// When the frame that ends `endSeconds` into a recording started at `start` was received.
UtcTime ReceivedAt(UtcTime start, double endSeconds);

class AudioDecoder {
  public:
    AudioDecoder(const ConversionRows& table, AudioListing listing, BlockOutput& out)
        : csv_(table), listing_(listing), out_(out) {}

    // The CSV header, for AudioListing::Frames.
    static std::string HeaderLine();

    // Decodes the recording; false, with the reason, when it cannot be read or decoded.
    // `start`: when the recording started, if known.
    bool Decode(const std::string& path, std::optional<UtcTime> start, std::string& reason);

    long long Weak() const { return weak_; }
    // AudioListing::Sure: the frames of the last recording decoded, and how many frames of it
    // were held back as weak or doubtful.
    const std::vector<HeardFrame>& sure() const { return sure_; }
    long long heldBack() const { return heldBack_; }

    // Whether every frame of a recording whose start is known is also collected for the
    // history archive, weak ones with every byte doubtful, as the copy reads them.
    void CollectReceived(bool collect) { collect_ = collect; }
    // The frames collected from the last recording decoded.
    const std::vector<archive::NewFrame>& received() const { return received_; }

    // Whether the waterfall of each recording is drawn as it is decoded.
    void CollectWaterfall(bool collect) { drawWaterfall_ = collect; }
    // The waterfall of the last recording decoded, as far as it was read; none when not
    // collected or the recording could not be opened.
    const std::optional<waterfall::Waterfall>& waterfall() const { return waterfall_; }

  private:
    FrameCsvWriter csv_;
    AudioListing listing_;
    BlockOutput& out_;
    std::array<long long, FrameKinds.size()> frames_{};
    long long weak_ = 0;
    std::vector<HeardFrame> sure_;
    long long heldBack_ = 0;
    bool collect_ = false;
    std::vector<archive::NewFrame> received_;
    bool drawWaterfall_ = false;
    std::optional<waterfall::Waterfall> waterfall_;
};

}  // namespace kestrin::cli
