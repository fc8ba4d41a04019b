#pragma once
// The decoded frames as text for the clipboard, in the system's number format so that a
// spreadsheet of the same region reads them.

#include <QString>
#include <optional>

#include "core/conversion_table.h"
#include "core/frame_store.h"
#include "core/paragraph_readings.h"

namespace kestrin::ui {

// The charted series, tab-separated: a header row (line, frame, the channel's title) and one
// row per charted frame.
QString ChartValuesText(const ParagraphReadings& readings, const FrameStores& frames,
                        const ChannelInfo& channel);

// Every frame of the text, not only the first 100 of a kind, tab-separated: a header row of the
// column titles (line, kind, frame, the eight channels) and one row per frame line in text
// order, the other kind's four cells empty.
QString AllFramesText(const ParagraphReadings& readings, const ConversionRows& table);

// Every frame as CSV (comma-separated, UTF-8, '.' as decimal mark whatever the region; the
// command-line decoder's bytes). Written to a temporary file that replaces the file only once
// complete, so a failure never leaves half a file nor destroys an older one. On failure, why.
std::optional<QString> SaveAllFramesCsv(const QString& path, const ParagraphReadings& readings,
                                        const ConversionRows& table);

// A number as the system writes it, without thousands separators, digits enough to read back.
QString LocalNumber(double value);

}  // namespace kestrin::ui
