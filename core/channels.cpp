/*
 * Looks up a channel by its 1-based index in ChannelTable and writes its caption with the unit in
 * brackets, as 'Solar Curr [mA]'.
 */
#include "core/channels.h"

namespace kestrin {

std::string_view FrameTag(FrameKind kind) {
    return kind == FrameKind::S1 ? "S1" : "S2";
}

const ChannelInfo* FindChannel(int index) {
    if (index < 1 || index > ChannelCount) return nullptr;
    // Index 1 is entry 0.
    return &ChannelTable[static_cast<std::size_t>(index - 1)];
}

std::string ChannelTitle(const ChannelInfo& channel) {
    std::string title(channel.caption);
    if (!channel.unit.empty()) {
        title += " [";
        title += channel.unit;
        title += ']';
    }
    return title;
}

}  // namespace kestrin
