#pragma once
// The two frame stores: per kind, the converted values of its first 100 frames and the number
// of frames the last decode found.

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "core/channels.h"

namespace kestrin {

// Position p holds the value of channel p; position 0 is never used.
using FrameValues = std::array<double, ChannelCount + 1>;

inline constexpr int SlotCount = 100;

// Slots 1 to 100, zero-filled when made. Nothing clears them: a decode rewrites the slots up to
// its count and leaves the ones above as they were.
struct FrameStore {
    FrameValues* Slot(int n) {
        return n >= 1 && n <= SlotCount ? &values[static_cast<std::size_t>(n - 1)] : nullptr;
    }
    const FrameValues* Slot(int n) const {
        return n >= 1 && n <= SlotCount ? &values[static_cast<std::size_t>(n - 1)] : nullptr;
    }

    std::array<FrameValues, SlotCount> values{};  // slot n is values[n - 1]
    int count = 0;  // frames of this kind the last decode found; may exceed SlotCount
};

// S1Frames and S2Frames, indexed by the kind of frame.
class FrameStores {
  public:
    FrameStore& operator[](FrameKind kind) { return stores_[static_cast<std::size_t>(kind)]; }
    const FrameStore& operator[](FrameKind kind) const {
        return stores_[static_cast<std::size_t>(kind)];
    }

  private:
    std::array<FrameStore, FrameKinds.size()> stores_{};
};

// The channel's values in slots 1 to its kind's count (at most SlotCount), in slot order.
// Empty for an index outside 1 to 8.
std::vector<double> ChannelSeries(const FrameStores& frames, int channel);

// A value of the channel as the readout writes it: RSSI as a whole number, the others as "0.000".
std::string ChannelValueText(const ChannelInfo& channel, double value,
                             std::string_view decimalMark);

// The readout text of a channel for one slot: RSSI as a whole number, the others as "0.000".
// Empty when the last decode found fewer frames of the channel's kind than the slot number, so a
// frame of a text that is gone is never shown.
std::string ReadoutText(const FrameStores& frames, int channel, int slot,
                        std::string_view decimalMark);

}  // namespace kestrin
