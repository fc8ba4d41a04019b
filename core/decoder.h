#pragma once
// Turns the operator's beacon text into counted frames with converted values.

#include <cstdint>
#include <string_view>

#include "core/channels.h"

namespace kestrin {

// A frame line, once upper-cased and stripped of blanks, is exactly this many characters:
// the tag "S1" or "S2" and four bytes as pairs of hexadecimal digits.
inline constexpr int FrameLineLength = 10;

// Decodes the whole text: resets both counters and rewrites the stores from slot 1.
// Never fails; lines that are no frame lines are passed over.
void DecodeBeaconText(Module1& module, std::string_view text);

// Hexadecimal text ("0X1F", "&H1F" or "1F", any case) as a signed 32-bit integer; 0 when it
// holds no number or one that does not fit.
std::int32_t HexToLong(std::string_view text);

}  // namespace kestrin
