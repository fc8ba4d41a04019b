#pragma once
// The decoded frames as text for the clipboard, in the system's number format so that a
// spreadsheet of the same region reads them.

#include <QString>

#include "core/frame_store.h"
#include "core/paragraph_readings.h"

namespace kestrin::ui {

// The charted series, tab-separated: a header row (line, frame, the channel's title) and one
// row per charted frame.
QString ChartValuesText(const ParagraphReadings& readings, const FrameStores& frames,
                        const ChannelInfo& channel);

// A number as the system writes it, without thousands separators, digits enough to read back.
QString LocalNumber(double value);

}  // namespace kestrin::ui
