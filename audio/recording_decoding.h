#pragma once
// The recording decoder of the recording module (recording_decoder.h): libsndfile reads the
// recording piece by piece on a thread of its own, the audio decoder hears it, and what the
// thread reports reaches the listener through this object's own thread.

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QThread>
#include <QVector>
#include <atomic>
#include <memory>
#include <optional>

#include "audio/recording_decoder.h"

namespace kestrin::audio {

class RecordingDecoding : public QObject, public RecordingDecoder {
    Q_OBJECT

  public:
    // `start`: the recording's UTC start, or nothing.
    RecordingDecoding(QString path, std::optional<QDateTime> start, Listener listener);
    ~RecordingDecoding() override;

    void Start() override;
    void Discard() override;

  signals:
    // The decoding thread's reports, passed on by the object's own thread unless cancelled.
    void progressedOnThread(int permille);
    void refusedOnThread(const QString& reason);
    void decodedOnThread(const QVector<kestrin::audio::HeardLine>& lines);

  private:
    void Run();

    QString path_;
    std::optional<QDateTime> start_;
    Listener listener_;
    std::unique_ptr<QThread> thread_;
    std::atomic<bool> cancelled_{false};
};

}  // namespace kestrin::audio
