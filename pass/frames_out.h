#pragma once
// The decoded frames as text for the clipboard, in the system's number format so that a
// spreadsheet of the same region reads them.

#include <QByteArray>
#include <QString>
#include <functional>
#include <optional>
#include <string>

#include "core/conversion_table.h"
#include "core/frame_store.h"
#include "core/paragraph_readings.h"

namespace kestrin {

// The charted series, tab-separated: a header row (line, frame, the channel's title, doubtful)
// and one row per charted frame; its doubtful cell holds the number of the channel's byte when
// that byte is doubtful, else nothing.
QString ChartValuesText(const ParagraphReadings& readings, const FrameStores& frames,
                        const ChannelInfo& channel);

// When the frame on a line was received, as the last column received_utc gives it (ISO 8601 in
// UTC, "2024-03-14T19:41:07.123Z"); empty for a line without a time, and for every line when
// no function is given.
using ReceivedTimes = std::function<QString(LinePlace place)>;

// The last column's title.
inline constexpr const char* ReceivedColumn = "received_utc";

// The tone each frame line was heard at, in Hz, for a column after received_utc; 0 when unknown,
// which leaves the cell empty.
using LineTones = std::function<double(LinePlace place)>;

// That column's title: the command-line decoder's too.
inline constexpr const char* ToneColumn = "tone_hz";

// Every frame of the text, not only the first 100 of a kind, tab-separated: a header row of the
// column titles (line, kind, frame, the eight channels, received_utc) and one row per frame line
// in text order, the other kind's four cells empty.
QString AllFramesText(const ParagraphReadings& readings, const ConversionRows& table,
                      const ReceivedTimes& received = {});

// Every frame as CSV (comma-separated, UTF-8, '.' as decimal mark whatever the region; the
// command-line decoder's bytes, then the received_utc column and, when `tones` is given, the
// tone_hz column last, so that a reader of the older files finds its columns where they were).
std::string AllFramesCsv(const ParagraphReadings& readings, const ConversionRows& table,
                         const ReceivedTimes& received = {}, const LineTones& tones = {});

// The CSV, written to a temporary file that replaces the file only once complete, so a failure
// never leaves half a file nor destroys an older one. On failure, why.
std::optional<QString> SaveAllFramesCsv(const QString& path, const ParagraphReadings& readings,
                                        const ConversionRows& table,
                                        const ReceivedTimes& received = {},
                                        const LineTones& tones = {});

// Writes a file whole or not at all, as the CSV; a symlink in its place is replaced, not
// followed. On failure, the system's reason.
std::optional<QString> SaveWhole(const QString& path, const QByteArray& bytes);

// A number as the system writes it, without thousands separators, digits enough to read back.
QString LocalNumber(double value);

}  // namespace kestrin
