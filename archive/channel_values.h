#pragma once
// The channel values of stored frames, computed through the calibration table when they are
// read: the archive holds the raw bytes only, so a better table recalculates the whole history.

#include <optional>
#include <span>
#include <vector>

#include "archive/archive.h"
#include "core/channels.h"
#include "core/conversion_table.h"

namespace kestrin::archive {

// The channel's value of the frame through the table, by the same rules as the window's
// readout; nothing when the frame is of the other kind.
std::optional<double> ChannelValue(const ConversionRows& table, const FrameLine& frame,
                                   const ChannelInfo& channel);

struct ChannelPoint {
    UtcTime received;
    double value = 0.0;
    bool doubtful = false;  // the channel's byte was doubtful
    PassId pass = 0;
};

// The channel's points among the frames, in their order; frames of the other kind are passed
// over. Empty for a channel index outside 1 to 8.
std::vector<ChannelPoint> ChannelHistory(const ConversionRows& table,
                                         std::span<const StoredFrame> frames, int channel);

}  // namespace kestrin::archive
