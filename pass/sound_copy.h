#pragma once
// Listening to the sound card, and the choice of input device. The listener
// (audio/sound_listener.h) is loaded from its module when listening first starts; the lines it
// hears go to the copy's model as received lines, each frame with its UTC time, as fldigi's do, so
// the live-pass rules hold for them too.

#include <QObject>
#include <QString>
#include <QVector>

#include "audio/sound_listener.h"

namespace kestrin {

class CopyModel;

class SoundCopy : public QObject {
    Q_OBJECT

  public:
    // `makeListener` makes the listener when it is first needed; `programFolder` holds the
    // conf.ini whose AUDIO is read again each time listening is switched on.
    SoundCopy(CopyModel* copy, audio::MakeSoundListener makeListener, QString programFolder,
              QObject* parent = nullptr);
    ~SoundCopy() override;

    // The AUDIO value of conf.ini: a device's description or id, or "default" for the system's
    // default input, listens from now on; empty leaves listening off.
    void Configure(const QString& device);

    void SetListening(bool on);
    bool listening() const;

    // What the decoder hears now; nothing while not listening.
    const audio::SoundListener::Hearing& hearing() const { return hearing_; }

    // What the status line says of the sound card; empty while not listening.
    const QString& statusText() const { return status_; }

    // The input devices there are now; none when the listener cannot be had.
    QVector<audio::SoundListener::Device> devices();
    // The device asked for, by id or description; empty: the system's default.
    const QString& device() const { return device_; }
    // Listens to this device from now on (at once when listening); empty: the system's default.
    void ChooseDevice(const QString& id);
    // Has the decoder hand out its spectra for a waterfall while on; it costs it nothing else.
    void KeepSpectrum(bool on);
    // Null until listening first starts.
    audio::SoundListener* listener() const { return listener_; }

  signals:
    void statusTextChanged(const QString& text);
    // Listening was switched on: following fldigi, the other source of copy, goes off.
    void listeningStarted();
    // Listening was switched on or off (also when it could not start).
    void listeningChanged(bool on);
    // Input devices came or went.
    void devicesChanged();
    // What the decoder hears, about once a second while listening.
    void hearingChanged(const audio::SoundListener::Hearing& hearing);
    // The lines heard, as they are appended to the copy.
    void heardLines(const QVector<audio::HeardLine>& lines);
    // The decoder's spectra, while kept (KeepSpectrum).
    void spectrum(const audio::SoundListener::Spectrum& spectrum);

  private:
    void ensureListener();
    void useDevice(const QString& configured);
    void heard(const QVector<audio::HeardLine>& lines);
    // Plain text heard since the last frame is complete.
    void endText();
    void updateStatus();

    CopyModel* copy_;
    audio::MakeSoundListener makeListener_;
    QString programFolder_;
    QString configured_;  // AUDIO as last read, so that a menu choice stands until it is edited
    audio::SoundListener* listener_ = nullptr;
    QString device_;  // asked for; empty: the system's default
    audio::SoundListener::State state_ = audio::SoundListener::State::Off;
    QString stateDevice_;
    QString stateWhy_;
    audio::SoundListener::Hearing hearing_;
    QString status_;
    bool textOpen_ = false;  // plain text heard since the last frame, which more words continue
    bool keepSpectrum_ = false;
};

}  // namespace kestrin
