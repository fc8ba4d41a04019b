#pragma once
// The catalogue of the eight telemetry channels: what each is called, which frame and byte
// carry it, and how its raw byte becomes its value.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace kestrin {

// The two kinds of frame the beacon sends; also the index of each kind's store.
enum class FrameKind : std::uint8_t { S1, S2 };

inline constexpr std::array<FrameKind, 2> FrameKinds = {FrameKind::S1, FrameKind::S2};

// "S1" or "S2".
std::string_view FrameTag(FrameKind kind);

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

}  // namespace kestrin
