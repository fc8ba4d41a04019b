/*
 * Reads the frame stores by channel: FindChannel gives the kind whose store holds the channel, and
 * each slot keeps the channel's value at the channel's own position in its array.
 */
#include "core/frame_store.h"

#include <algorithm>

#include "core/numbers.h"

namespace kestrin {

std::vector<double> ChannelSeries(const FrameStores& frames, int channel) {
    const ChannelInfo* info = FindChannel(channel);
    if (info == nullptr) return {};
    const FrameStore& store = frames[info->kind];
    // count may exceed SlotCount, so 150 frames give 100 values.
    const int rows = std::clamp(store.count, 0, SlotCount);
    std::vector<double> series;
    series.reserve(static_cast<std::size_t>(rows));
    for (int slot = 1; slot <= rows; ++slot) {
        series.push_back((*store.Slot(slot))[static_cast<std::size_t>(channel)]);
    }
    return series;
}

std::string ReadoutText(const FrameStores& frames, int channel, int slot,
                        std::string_view decimalMark) {
    const ChannelInfo* info = FindChannel(channel);
    // A slot above the count is left over from an earlier, longer decode and is hidden; Slot then
    // turns away numbers outside 1 to 100, 0 among them.
    if (info == nullptr || slot > frames[info->kind].count) return {};
    const FrameValues* values = frames[info->kind].Slot(slot);
    if (values == nullptr) return {};
    return ChannelValueText(*info, (*values)[static_cast<std::size_t>(channel)], decimalMark);
}

std::string ChannelValueText(const ChannelInfo& channel, double value,
                             std::string_view decimalMark) {
    return channel.rule == ValueRule::Raw ? WholeNumberText(value)
                                          : FixedThreeText(value, decimalMark);
}

}  // namespace kestrin
