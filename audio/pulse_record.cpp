#include "audio/pulse_record.h"

#include <QCoreApplication>
#include <cstddef>
#include <cstdint>

// The few calls of libpulse-simple this needs, with the types of <pulse/simple.h> they take:
// the library's interface has not changed since PulseAudio 0.9, and declaring them here spares
// a build the PulseAudio development files.
extern "C" {
struct pa_simple;
struct pa_sample_spec {
    int format;  // pa_sample_format_t
    std::uint32_t rate;
    std::uint8_t channels;
};
struct pa_buffer_attr {
    std::uint32_t maxlength, tlength, prebuf, minreq, fragsize;
};
pa_simple* pa_simple_new(const char* server, const char* name, int direction, const char* device,
                         const char* streamName, const pa_sample_spec* format,
                         const void* channelMap, const pa_buffer_attr* bufferAttributes,
                         int* error);
int pa_simple_read(pa_simple* stream, void* data, std::size_t bytes, int* error);
void pa_simple_free(pa_simple* stream);
const char* pa_strerror(int error);
}

namespace kestrin::audio {

namespace {

constexpr int StreamRecord = 2;       // PA_STREAM_RECORD
constexpr int SampleFloat32LE = 5;    // PA_SAMPLE_FLOAT32LE
constexpr std::uint32_t Unset = ~0U;  // the server's choice, (uint32_t) -1
// PA_ERR_*
constexpr int NoEntity = 5, ConnectionRefused = 6, Timeout = 8, ConnectionTerminated = 11,
              Killed = 12;

QString Describe(int error) {
    switch (error) {
        case ConnectionRefused:
            return QCoreApplication::translate("PulseRecord", "the sound server is not running");
        case ConnectionTerminated:
        case Timeout:
            return QCoreApplication::translate("PulseRecord", "the sound server went away");
        case NoEntity:
        case Killed:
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
    const pa_sample_spec format{SampleFloat32LE, static_cast<std::uint32_t>(sampleRate), 1};
    // Audio handed over a chunk at a time: a frame's time is that close to when it was heard.
    const pa_buffer_attr buffer{
        Unset, Unset, Unset, Unset,
        static_cast<std::uint32_t>(chunkSamples) * std::uint32_t{sizeof(float)}};
    const QByteArray name = device.toUtf8();
    int error = 0;
    pa_simple* simple = pa_simple_new(nullptr, "Kestrin", StreamRecord,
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
    if (pa_simple_read(stream_->simple, samples.data(), samples.size() * sizeof(float), &error) <
        0) {
        why = Describe(error);
        return false;
    }
    return true;
}

}  // namespace kestrin::audio
