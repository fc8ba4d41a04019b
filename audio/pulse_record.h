#pragma once
// A recording stream from the sound server (PulseAudio, or PipeWire's PulseAudio service),
// mono floats at a rate asked for, converted by the server from whatever the device gives.
//
// The sound card is not read through QAudioSource: Qt 6.4's PulseAudio engine, once the server
// has gone, connects again only once, three seconds later. A server still away then leaves the
// engine disconnected for good, and every QAudioSource fails until the program restarts, so a
// pass played after a restarted server was lost. A stream of its own connects afresh each time
// it is opened.

#include <QString>
#include <memory>
#include <vector>

namespace kestrin::audio {

class PulseRecord {
  public:
    // Connects and opens the stream; blocks until the server answers or refuses, so only on a
    // capture's own thread. `device`: a source's name; empty: the server's default source.
    // Null, with why in a few words, when it cannot.
    static std::unique_ptr<PulseRecord> Open(const QString& device, int sampleRate,
                                             int chunkSamples, QString& why);
    ~PulseRecord();
    PulseRecord(const PulseRecord&) = delete;
    PulseRecord& operator=(const PulseRecord&) = delete;

    // Blocks until samples.size() samples have come; false, with why, once the stream is gone
    // (the device removed, the server stopped).
    bool Read(std::vector<float>& samples, QString& why);

  private:
    struct Stream;
    explicit PulseRecord(Stream* stream) : stream_(stream) {}
    Stream* stream_;
};

}  // namespace kestrin::audio
