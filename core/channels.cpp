#include "core/channels.h"

#include <algorithm>

#include "core/numbers.h"

namespace kestrin {

const ChannelInfo* FindChannel(int index) {
    if (index < 1 || index > ChannelCount) return nullptr;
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

FrameStore& Frames(Module1& module, FrameKind kind) {
    return kind == FrameKind::S1 ? module.S1Frames : module.S2Frames;
}

const FrameStore& Frames(const Module1& module, FrameKind kind) {
    return kind == FrameKind::S1 ? module.S1Frames : module.S2Frames;
}

int FrameCount(const Module1& module, FrameKind kind) {
    return kind == FrameKind::S1 ? module.S1Count : module.S2Count;
}

std::vector<double> ChannelSeries(const Module1& module, int channel) {
    const ChannelInfo* info = FindChannel(channel);
    if (info == nullptr) return {};
    const FrameStore& store = Frames(module, info->kind);
    const int rows = std::clamp(FrameCount(module, info->kind), 0, SlotCount);
    std::vector<double> series;
    series.reserve(static_cast<std::size_t>(rows));
    for (int slot = 1; slot <= rows; ++slot) {
        series.push_back((*store.Slot(slot))[static_cast<std::size_t>(channel)]);
    }
    return series;
}

std::string ReadoutText(const Module1& module, int channel, int slot,
                        std::string_view decimalMark) {
    const ChannelInfo* info = FindChannel(channel);
    if (info == nullptr || slot > FrameCount(module, info->kind)) return {};
    const FrameValues* values = Frames(module, info->kind).Slot(slot);
    if (values == nullptr) return {};
    const double value = (*values)[static_cast<std::size_t>(channel)];
    return info->rule == ValueRule::Raw ? WholeNumberText(value)
                                        : FixedThreeText(value, decimalMark);
}

}  // namespace kestrin
