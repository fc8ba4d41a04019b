// The entry point of the recording module (recording_decoder.h).
#include <QtGlobal>
#include <type_traits>

#include "audio/recording_decoding.h"

using kestrin::audio::RecordingDecoder;
using kestrin::audio::RecordingDecoding;

extern "C" Q_DECL_EXPORT RecordingDecoder* kestrin_make_recording_decoder(
    const QString& path, const std::optional<QDateTime>& start,
    const RecordingDecoder::Listener& listener) {
    return new RecordingDecoding(path, start, listener);
}

// The window casts the entry point it finds to this type.
static_assert(std::is_same_v<decltype(&kestrin_make_recording_decoder),
                             kestrin::audio::MakeRecordingDecoder>);
