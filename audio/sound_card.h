#pragma once
// The sound card listener (sound_listener.h): the sound server read (pulse_record.h) on a thread of
// its own, feeding the audio decoder's streaming side. A device that fails, is taken by another
// program or is unplugged is said, and asked for again every few seconds; what the decoder held
// when it went is told first, so that a pass is never lost to a dropped device.
// The inputs offered are Qt Multimedia's, and after them the sound server's monitors of its
// outputs, which Qt leaves out (pulse_sources.h): an SDR program's audio is heard through the
// monitor of the output it plays to.

#include <QEvent>
#include <QObject>
#include <QStringList>
#include <QThread>
#include <QTimer>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "audio/pulse_sources.h"
#include "audio/sound_listener.h"

namespace kestrin::audio {

class Capture;
struct CaptureLink;

class SoundCard : public QObject, public SoundListener {
    Q_OBJECT

  public:
    explicit SoundCard(QObject* parent = nullptr);
    ~SoundCard() override;

    QVector<Device> devices() const override;
    void start(const QString& device) override;
    void stop() override;
    State state() const override { return state_; }
    QString missing() const override { return missing_; }
    void keepSpectrum(bool on) override;

  signals:
    void heard(const QVector<kestrin::audio::HeardLine>& lines);
    void stateChanged(kestrin::audio::SoundListener::State state, const QString& device,
                      const QString& why);
    void hearingChanged(const kestrin::audio::SoundListener::Hearing& hearing);
    void devicesChanged();
    void spectrum(const kestrin::audio::SoundListener::Spectrum& spectrum);
    // To the capture in use, queued to its thread.
    void endCapture(int generation);

  public:
    // A call from a capture's thread, run on this object's thread (CaptureLink::Post).
    class CallEvent : public QEvent {
      public:
        static const QEvent::Type Kind;
        explicit CallEvent(std::function<void(SoundCard&)> call)
            : QEvent(Kind), call_(std::move(call)) {}
        void Run(SoundCard& owner) const { call_(owner); }

      private:
        std::function<void(SoundCard&)> call_;
    };
    bool event(QEvent* event) override;

    // From a capture, through its link; a retired capture's generation is ignored.
    void captureStarted(int generation);
    void captureFailed(int generation, const QString& why);
    // From the thread that listed the server's monitors; nothing when it did not answer in time.
    void monitorsListed(const std::optional<std::vector<PulseSource>>& monitors);

  private:
    void tryDevice();
    void retire();
    void setState(State state, const QString& why = {});
    void checkDevices();
    void listMonitors();

    QString wanted_;       // the device asked for; empty: the default
    QString description_;  // of the device listened to, or asked for
    QString listened_;     // the id of the device listened to
    QString missing_;      // wanted_, while the default stands in for it
    State state_ = State::Off;
    QTimer retry_;
    QTimer devicePoll_;
    QStringList known_;  // the input devices' ids when last looked at
    // The server's monitors when last listed, and their next listing, off this object's thread:
    // a server that takes the connection and never answers would hold it up to the time limit.
    std::vector<PulseSource> monitors_;
    std::unique_ptr<QThread> lister_;
    std::shared_ptr<CaptureLink> link_;
    std::unique_ptr<QThread> thread_;                // the capture in use
    Capture* capture_ = nullptr;                     // lives on thread_
    int generation_ = 0;                             // of the capture in use
    std::vector<std::unique_ptr<QThread>> retired_;  // captures ending
};

}  // namespace kestrin::audio
