#include "pass/sound_copy.h"

#include <QDateTime>
#include <cmath>
#include <utility>

#include "pass/copy_model.h"
#include "settings/settings.h"

namespace kestrin {
namespace {

// conf.ini's word for the system's default input.
const QString DefaultDevice = QStringLiteral("default");

}  // namespace

SoundCopy::SoundCopy(CopyModel* copy, audio::MakeSoundListener makeListener, QString programFolder,
                     QObject* parent)
    : QObject(parent),
      copy_(copy),
      makeListener_(makeListener),
      programFolder_(std::move(programFolder)) {
    setObjectName(QStringLiteral("SoundCopy"));
}

SoundCopy::~SoundCopy() = default;

// The listener that lists them is made now if listening has not made it yet.
QVector<audio::SoundListener::Device> SoundCopy::devices() {
    ensureListener();
    return listener_->devices();
}

// Made when first needed, and kept. The listener is a child of this object and tells it nothing
// once its destruction has begun.
void SoundCopy::ensureListener() {
    if (listener_) return;
    audio::SoundListener::Listener listener;
    listener.heard = [this](const QVector<audio::HeardLine>& lines) { heard(lines); };
    listener.stateChanged = [this](audio::SoundListener::State state, const QString& device,
                                   const QString& why) {
        state_ = state;
        stateDevice_ = device;
        stateWhy_ = why;
        if (state != audio::SoundListener::State::Listening) hearing_ = {};
        updateStatus();
    };
    listener.hearingChanged = [this](const audio::SoundListener::Hearing& hearing) {
        hearing_ = hearing;
        updateStatus();
        emit hearingChanged(hearing);
    };
    listener.devicesChanged = [this] { emit devicesChanged(); };
    listener.spectrum = [this](const audio::SoundListener::Spectrum& rows) { emit spectrum(rows); };
    listener_ = makeListener_(this, listener);
    listener_->keepSpectrum(keepSpectrum_);
}

void SoundCopy::Configure(const QString& device) {
    if (device.isEmpty()) {
        configured_.clear();
        SetListening(false);
        return;
    }
    useDevice(device);
    SetListening(false);
    SetListening(true);
}

void SoundCopy::useDevice(const QString& configured) {
    configured_ = configured;
    device_ = configured.compare(DefaultDevice, Qt::CaseInsensitive) == 0 ? QString() : configured;
}

void SoundCopy::SetListening(bool on) {
    if (on == listening()) {
        emit listeningChanged(on);
        return;
    }
    if (on) {
        // An edited AUDIO takes over from the menu's choice; without it, the system's default.
        if (!programFolder_.isEmpty()) {
            const QString configured = ReadSoundDevice(programFolder_);
            if (configured != configured_) useDevice(configured);
        }
        ensureListener();
        listener_->start(device_);
        emit listeningStarted();
    } else {
        // Told what the decoder still held, the text stops here: the next receiver's starts
        // on a line of its own.
        listener_->stop();
        endText();
    }
    emit listeningChanged(on);
    updateStatus();
}

bool SoundCopy::listening() const {
    return listener_ && listener_->state() != audio::SoundListener::State::Off;
}

// Frames on lines of their own; plain text between them on one line, as fldigi's is, though the
// decoder tells it a word or two at a time as it is heard ("VVV", "VVV DE", "QX0QX").
void SoundCopy::heard(const QVector<audio::HeardLine>& lines) {
    const QString origin = tr("the sound card");
    QList<ReceivedLine> frames;
    const auto appendFrames = [this, &frames] {
        copy_->AppendLines(frames);
        frames.clear();
    };
    for (const audio::HeardLine& line : lines) {
        if (line.frame) {
            endText();
            frames.append({line.text, line.received, true, origin});
            frames.back().toneHz = line.toneHz;
            continue;
        }
        appendFrames();
        copy_->Arrive(textOpen_ ? u' ' + line.text : line.text, true,
                      QDateTime::currentDateTimeUtc(), origin);
        textOpen_ = true;
    }
    appendFrames();
    // The last words a stopped listener told: nothing continues them.
    if (!listening()) endText();
    emit heardLines(lines);
}

void SoundCopy::KeepSpectrum(bool on) {
    keepSpectrum_ = on;
    if (listener_) listener_->keepSpectrum(on);
}

void SoundCopy::endText() {
    if (!textOpen_) return;
    textOpen_ = false;
    copy_->EndArrival();
}

void SoundCopy::ChooseDevice(const QString& id) {
    device_ = id;
    if (listening()) {
        SetListening(false);
        SetListening(true);
    }
}

// "Listening: 702 Hz, 22 wpm, -6 dB · also 915 Hz (no frames)", or what stands in the way.
// Listening to the default in place of a missing device says so first, in full, and what is heard
// after it once a beacon is.
void SoundCopy::updateStatus() {
    QString status;
    if (listening()) {
        using State = audio::SoundListener::State;
        const QString missing = state_ == State::Listening ? listener_->missing() : QString();
        QStringList parts;
        if (!missing.isEmpty())
            parts.append(tr("Sound card '%1' not found: listening to '%2' (default)")
                             .arg(missing, stateDevice_));
        if (state_ == State::Waiting) {
            parts.append(tr("Sound card %1: %2; trying again").arg(stateDevice_, stateWhy_));
        } else if (!hearing_.signal) {
            if (missing.isEmpty()) parts.append(tr("Listening: no beacon heard"));
        } else if (hearing_.wordsPerMinute <= 0) {
            parts.append(tr("Listening: %1 Hz, %2 dB")
                             .arg(std::lround(hearing_.toneHz))
                             .arg(std::lround(hearing_.snrDb)));
        } else {
            parts.append(tr("Listening: %1 Hz, %2 wpm, %3 dB")
                             .arg(std::lround(hearing_.toneHz))
                             .arg(std::lround(hearing_.wordsPerMinute))
                             .arg(std::lround(hearing_.snrDb)));
        }
        // The others by their tones, and whether each forms frames: a second beacon, or a
        // neighbour's chatter.
        if (hearing_.signal && state_ != State::Waiting && !hearing_.others.isEmpty()) {
            QStringList others;
            for (const audio::SoundListener::Hearing::Other& other : hearing_.others)
                others.append((other.frames ? tr("%1 Hz (frames)") : tr("%1 Hz (no frames)"))
                                  .arg(std::lround(other.toneHz)));
            parts.append(tr("also %1").arg(others.join(QStringLiteral(", "))));
        }
        status = parts.join(QStringLiteral(" · "));
    }
    if (status == status_) return;
    status_ = status;
    emit statusTextChanged(status_);
}

}  // namespace kestrin
