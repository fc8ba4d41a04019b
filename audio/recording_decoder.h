#pragma once
// What the pass asks of a recording's decoding: the seam where tests can put a decoder of their
// own. The decoding itself, with libsndfile, is recording_decoding.h.

#include <QDateTime>
#include <QString>
#include <QVector>
#include <functional>
#include <optional>

#include "audio/heard_line.h"
#include "waterfall/waterfall.h"

namespace kestrin::audio {

// Decodes one recording on a thread of its own, so that the window stays responsive, shows how
// far it has got and can stop it.
class RecordingDecoder {
  public:
    // What the decoder tells, each from the event loop of the thread that made it.
    struct Listener {
        // Permille of the recording decoded; -1 while its length is unknown.
        std::function<void(int permille)> progressed;
        // What was heard, as the lines of a copy, each frame with the UTC moment it ended when
        // the recording's start is known. `cutShort` is empty when the whole recording was read,
        // else how it ended early (truncated while it was read, a read error): the lines are
        // what was heard up to there.
        std::function<void(const QVector<HeardLine>& lines, const QString& cutShort)> finished;
        // The whole recording as a waterfall, with its frames marked, just before `finished`.
        std::function<void(const waterfall::Raster& picture)> pictured;
        // The recording could not be decoded; the reason names the file.
        std::function<void(const QString& reason)> failed;
    };

    RecordingDecoder() = default;
    RecordingDecoder(const RecordingDecoder&) = delete;
    RecordingDecoder& operator=(const RecordingDecoder&) = delete;
    // Stops the decoding without waiting for its thread: one held in a read by a stalled disk
    // or network share is left to end by itself, and tells no one.
    virtual ~RecordingDecoder() = default;

    virtual void Start() = 0;
    // Stops as soon as the current piece is decoded and deletes the decoder once control is
    // back in the event loop; nothing is told after. Safe from within the decoder's own
    // callbacks, where deleting it at once is not.
    virtual void Discard() = 0;
};

// Makes a decoder of the recording at `path`, whose first sample was at `start` (UTC) if known,
// that tells `listener`.
using MakeRecordingDecoder = RecordingDecoder* (*)(const QString& path,
                                                   const std::optional<QDateTime>& start,
                                                   const RecordingDecoder::Listener& listener);
// The decoding with libsndfile (recording_decoding.h).
RecordingDecoder* MakeRecordingDecoding(const QString& path, const std::optional<QDateTime>& start,
                                        const RecordingDecoder::Listener& listener);

}  // namespace kestrin::audio
