/*
 * Turns stored raw frames into one channel's values at read time, through ConvertFrame and the
 * given calibration table. Each point keeps its time and pass and whether its byte was doubtful.
 */
#include "archive/channel_values.h"

#include "core/decoder.h"

namespace kestrin::archive {

std::optional<double> ChannelValue(const ConversionRows& table, const FrameLine& frame,
                                   const ChannelInfo& channel) {
    // A frame of the channel's other kind has no value for it.
    if (frame.kind != channel.kind) return std::nullopt;
    return ConvertFrame(table, frame)[static_cast<std::size_t>(channel.index)];
}

std::vector<ChannelPoint> ChannelHistory(const ConversionRows& table,
                                         std::span<const StoredFrame> frames, int channel) {
    std::vector<ChannelPoint> points;
    const ChannelInfo* info = FindChannel(channel);
    if (info == nullptr) return points;
    // doubtful holds bit b for byte b + 1, so a channel on byte 3 tests 1 << 2, which is 4.
    const auto bit = static_cast<std::uint8_t>(1U << (info->byte - 1));
    for (const StoredFrame& stored : frames) {
        if (const std::optional<double> value = ChannelValue(table, stored.frame, *info))
            points.push_back({stored.received, *value, (stored.doubtful & bit) != 0, stored.pass});
    }
    return points;
}

}  // namespace kestrin::archive
