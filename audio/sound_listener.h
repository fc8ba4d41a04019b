#pragma once
// What the pass asks of a listener to the sound card: the seam where tests can put a listener of
// their own. The listener itself, on Qt Multimedia and PulseAudio, is sound_card.h.

#include <QString>
#include <QVector>
#include <functional>
#include <vector>

#include "audio/heard_line.h"

class QObject;

namespace kestrin::audio {

class SoundListener {
  public:
    enum class State {
        Off,        // not listening
        Listening,  // audio arrives and is decoded
        Waiting,    // the device is missing, taken or failed: asked again every few seconds
    };

    struct Device {
        QString id;
        QString description;
        bool isDefault = false;
    };

    // What the decoder hears now.
    struct Hearing {
        bool signal = false;
        double toneHz = 0;
        double wordsPerMinute = 0;  // 0 until the speed is known
        double snrDb = 0;
        // Other keyed signals heard beside it, and whether each has formed frames.
        struct Other {
            double toneHz = 0;
            bool frames = false;
        };
        QVector<Other> others = {};
    };

    // The waterfall's data since the last: the decoder's spectra and the signals it followed,
    // in the times of the audio since listening started, as the lines' endSeconds.
    struct Spectrum {
        std::vector<cwaudio::SpectrumRow> rows;
        std::vector<cwaudio::FollowedBlock> followed;
    };

    // What the listener tells, each from the event loop. Any of them may be left empty.
    struct Listener {
        // Lines the decoder is done with, frames with their UTC received time.
        std::function<void(const QVector<HeardLine>& lines)> heard;
        // The state, with the device's description and, when waiting, why in a few words.
        std::function<void(State state, const QString& device, const QString& why)> stateChanged;
        // About once a second while listening.
        std::function<void(const Hearing& hearing)> hearingChanged;
        // Input devices came or went.
        std::function<void()> devicesChanged;
        // While the spectra are kept (keepSpectrum), a few times a second.
        std::function<void(const Spectrum& spectrum)> spectrum;
    };

    SoundListener() = default;
    SoundListener(const SoundListener&) = delete;
    SoundListener& operator=(const SoundListener&) = delete;
    virtual ~SoundListener() = default;

    virtual QVector<Device> devices() const = 0;
    // Listens to the input device with this id or description; empty: the system's default.
    // A device that is not there is stood in for by the system's default input, and taken up
    // once it comes; with no input at all, one is waited for.
    virtual void start(const QString& device) = 0;
    // Stops; what the decoder still holds is told first.
    virtual void stop() = 0;
    virtual State state() const = 0;
    // The device asked for while the system's default stands in for it; empty otherwise.
    virtual QString missing() const = 0;
    // Hands out the decoder's spectra (Listener::spectrum) while on: a waterfall is shown. Off,
    // the decoder lets them go; a listener that has none hands out nothing.
    virtual void keepSpectrum(bool on) { (void)on; }
};

// Makes a listener owned by `parent` that tells `listener` until `parent` is being destroyed.
using MakeSoundListener = SoundListener* (*)(QObject* parent,
                                             const SoundListener::Listener& listener);
// The listener to the system's sound card (sound_card.h).
SoundListener* MakeSoundCard(QObject* parent, const SoundListener::Listener& listener);

}  // namespace kestrin::audio
