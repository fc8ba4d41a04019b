#pragma once
// Turns the operator's beacon text into counted frames with converted values.

#include <string_view>

#include "core/beacon_line.h"
#include "core/conversion_table.h"
#include "core/frame_store.h"

namespace kestrin {

// The frame's values converted through the table by the channel rules: positions 1 to 4 for an
// S1 frame, 5 to 8 for an S2 frame; the other positions stay 0.
FrameValues ConvertFrame(const ConversionRows& table, const FrameLine& frame);

// Counts the frame and, while a slot is free, stores its values converted through the table in
// the next slot of its kind. False when it was counted but not stored.
bool StoreFrame(FrameStores& frames, const ConversionRows& table, const FrameLine& frame);

// Decodes the whole text: resets both counters and rewrites the stores from slot 1.
// Never fails; lines that are no frame lines are passed over.
void DecodeBeaconText(FrameStores& frames, const ConversionRows& table, std::string_view text);

}  // namespace kestrin
