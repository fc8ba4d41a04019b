#pragma once
// The sound server's sources, listed through PulseAudio's own API: the inputs, and the monitor
// of every output. Qt Multimedia 6.4 leaves the monitors out, yet a monitor is how the audio an
// SDR program plays reaches a program that records it. PipeWire's PulseAudio service speaks the
// same protocol, so under PipeWire the sources are listed the same way, with nothing of its own.
// Plain C++ over libpulse, no Qt.

#include <chrono>
#include <string>
#include <vector>

namespace kestrin::audio {

struct PulseSource {
    std::string name;         // the device PulseRecord::Open takes
    std::string description;  // a monitor's: "Monitor of <the output's description>"
    bool monitor = false;     // the monitor of an output rather than an input
    int sampleRate = 0;       // the source's own
};

struct PulseSources {
    enum class End {
        Listed,    // the server answered: `sources` is all it has
        NoServer,  // none answers there, it refused, or it went while asked
        TimedOut,  // it did not answer in time
    };
    End end = End::NoServer;
    std::vector<PulseSource> sources;  // in the server's order; empty unless listed
};

// Long enough for a busy server, short enough that a window waiting on the answer is not taken
// for hung.
inline constexpr std::chrono::milliseconds PulseListLimit{2000};

// Asks the server the program records from (PULSE_SERVER, or the user's own) for its sources.
// Blocks until it answers, fails or `limit` has passed; never starts a server.
PulseSources ListPulseSources(std::chrono::milliseconds limit = PulseListLimit);

}  // namespace kestrin::audio
