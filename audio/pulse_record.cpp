/*
 * Opens a blocking record stream through PulseAudio's simple API, asking for mono 32-bit
 * little-endian floats at the caller's rate, then reads fixed-size blocks of samples from it. The
 * pa_simple handle is kept in the private Stream, so the header needs no PulseAudio types, and it
 * is freed with the PulseRecord. Failures from both opening and reading are turned into a few
 * translated words by Describe.
 */
#include "audio/pulse_record.h"

#include <pulse/error.h>
#include <pulse/simple.h>

#include <QCoreApplication>
#include <cstdint>

namespace kestrin::audio {

namespace {

constexpr std::uint32_t Unset = ~0U;  // the server's choice, (uint32_t) -1

// The errors of a server that is absent or has gone get words of the program's own; every other
// code gets pa_strerror's text.
QString Describe(int error) {
    switch (error) {
        case PA_ERR_CONNECTIONREFUSED:
            return QCoreApplication::translate("PulseRecord", "the sound server is not running");
        case PA_ERR_CONNECTIONTERMINATED:
        case PA_ERR_TIMEOUT:
            return QCoreApplication::translate("PulseRecord", "the sound server went away");
        case PA_ERR_NOENTITY:
        case PA_ERR_KILLED:
            return QCoreApplication::translate("PulseRecord", "not connected");
        default:
            return QString::fromUtf8(pa_strerror(error));
    }
}

}  // namespace

struct PulseRecord::Stream {
    pa_simple* simple;
};

std::unique_ptr<PulseRecord> PulseRecord::Open(const QString& device, int sampleRate,
                                               int chunkSamples, QString& why) {
    // Only fragsize, the last buffer field, is set: chunkSamples times 4 bytes, so at 48000 Hz a
    // chunk of 4800 samples is 19200 bytes, a tenth of a second.
    const pa_sample_spec format{PA_SAMPLE_FLOAT32LE, static_cast<std::uint32_t>(sampleRate), 1};
    // Audio handed over a chunk at a time: a frame's time is that close to when it was heard.
    const pa_buffer_attr buffer{
        Unset, Unset, Unset, Unset,
        static_cast<std::uint32_t>(chunkSamples) * std::uint32_t{sizeof(float)}};
    const QByteArray name = device.toUtf8();
    int error = 0;
    // An empty device passes null, which picks the server's default source; `name` keeps the UTF-8
    // bytes alive through the call.
    pa_simple* simple = pa_simple_new(nullptr, "Kestrin", PA_STREAM_RECORD,
                                      device.isEmpty() ? nullptr : name.constData(), "Beacon copy",
                                      &format, nullptr, &buffer, &error);
    if (simple == nullptr) {
        why = Describe(error);
        return nullptr;
    }
    return std::unique_ptr<PulseRecord>(new PulseRecord(new Stream{simple}));
}

PulseRecord::~PulseRecord() {
    pa_simple_free(stream_->simple);
    delete stream_;
}

bool PulseRecord::Read(std::vector<float>& samples, QString& why) {
    int error = 0;
    // The byte count is samples.size() times sizeof(float), so the caller sizes the vector to the
    // block it wants before each call.
    if (pa_simple_read(stream_->simple, samples.data(), samples.size() * sizeof(float), &error) <
        0) {
        why = Describe(error);
        return false;
    }
    return true;
}

}  // namespace kestrin::audio
