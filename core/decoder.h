#pragma once
// Turns the operator's beacon text into counted frames with converted values.

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "core/channels.h"

namespace kestrin {

// A frame line, once upper-cased and stripped of blanks, is exactly this many characters:
// the tag "S1" or "S2" and four bytes as pairs of hexadecimal digits.
inline constexpr int FrameLineLength = 10;

// The four raw bytes of a frame line.
struct FrameLine {
    FrameKind kind;
    std::array<std::uint8_t, 4> raw;
};

// One line (no line break in it) read as a frame line; nothing when it is none.
std::optional<FrameLine> ReadFrameLine(std::string_view line);

// Counts the frame and, while a slot is free, stores its converted values in the next slot.
void AddFrame(Module1& module, const FrameLine& frame);

// Decodes the whole text: resets both counters and rewrites the stores from slot 1.
// Never fails; lines that are no frame lines are passed over.
void DecodeBeaconText(Module1& module, std::string_view text);

// Hexadecimal text ("0X1F", "&H1F" or "1F", any case) as a signed 32-bit integer; 0 when it
// holds no number or one that does not fit.
std::int32_t HexToLong(std::string_view text);

}  // namespace kestrin
