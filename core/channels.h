#pragma once
// The eight telemetry channels, the two frame stores and the module state of the program.

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "core/conversion_table.h"

namespace kestrin {

enum class FrameKind { S1, S2 };

// How a raw byte becomes the channel's value.
enum class ValueRule { Raw, ColA, ColC, ColD };

struct ChannelInfo {
    int index;                 // 1 to 8, also the position in FrameValues
    std::string_view caption;  // option button text
    std::string_view unit;     // unit label text, empty for RSSI
    FrameKind kind;
    int byte;       // 1 to 4 within the frame
    int firstChar;  // 1-based position of the byte's first hex digit in the normalised line
    ValueRule rule;
};

inline constexpr int ChannelCount = 8;

// The caption numbers run one behind the index from channel 2 on: that is how the beacon
// names its battery cells.
inline constexpr std::array<ChannelInfo, ChannelCount> ChannelTable = {{
    {1, "RSSI", "", FrameKind::S1, 1, 3, ValueRule::Raw},
    {2, "Batt Ch #1", "V", FrameKind::S1, 2, 5, ValueRule::ColA},
    {3, "Batt Ch #2", "V", FrameKind::S1, 3, 7, ValueRule::ColA},
    {4, "Batt Ch #3", "V", FrameKind::S1, 4, 9, ValueRule::ColA},
    {5, "Batt Ch #4", "V", FrameKind::S2, 1, 3, ValueRule::ColA},
    {6, "Temp Batt A", "C", FrameKind::S2, 2, 5, ValueRule::ColC},
    {7, "Temp Batt B", "C", FrameKind::S2, 3, 7, ValueRule::ColC},
    {8, "Solar Curr", "mA", FrameKind::S2, 4, 9, ValueRule::ColD},
}};

// nullptr for an index outside 1 to 8.
const ChannelInfo* FindChannel(int index);

// 'Batt Ch #4 [V]', or the caption alone when the channel has no unit.
std::string ChannelTitle(const ChannelInfo& channel);

// Position p holds the value of channel p; position 0 is never used.
using FrameValues = std::array<double, ChannelCount + 1>;

inline constexpr int SlotCount = 100;

// Slots 1 to 100, zero-filled when made. Nothing clears them: a decode rewrites the slots up to
// its count and leaves the ones above as they were.
class FrameStore {
  public:
    FrameValues* Slot(int n) { return n >= 1 && n <= SlotCount ? &slots_[n - 1] : nullptr; }
    const FrameValues* Slot(int n) const {
        return n >= 1 && n <= SlotCount ? &slots_[n - 1] : nullptr;
    }

  private:
    std::array<FrameValues, SlotCount> slots_{};
};

// All state of one run of the program. The program owns one; tests make their own.
struct Module1 {
    ConversionRows ConvTable{};
    FrameStore S1Frames;
    FrameStore S2Frames;
    int S1Count = 0;  // frames the last decode found; may exceed SlotCount
    int S2Count = 0;
};

FrameStore& Frames(Module1& module, FrameKind kind);
const FrameStore& Frames(const Module1& module, FrameKind kind);
int FrameCount(const Module1& module, FrameKind kind);

// The channel's values in slots 1 to its kind's count (at most SlotCount), in slot order.
// Empty for an index outside 1 to 8.
std::vector<double> ChannelSeries(const Module1& module, int channel);

// The readout text of a channel for one slot: RSSI as a whole number, the others as "0.000".
// Empty when the last decode found fewer frames of the channel's kind than the slot number, so a
// frame of a text that is gone is never shown.
std::string ReadoutText(const Module1& module, int channel, int slot, std::string_view decimalMark);

}  // namespace kestrin
