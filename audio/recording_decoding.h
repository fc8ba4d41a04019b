#pragma once
// The recording decoder of the recording module (recording_decoder.h): libsndfile reads the
// recording piece by piece on a thread of its own, the audio decoder hears it, and what the
// thread reports reaches the listener through this object's own thread.
//
// The thread is never waited for: a read may block for as long as a stalled disk or network
// share likes, and the window must not block with it. So the thread holds nothing of this
// object but a shared cell through which it reports while the object lives; once the object is
// gone, the thread ends by itself after its current read and deletes its own QThread.

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QVector>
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

    // The thread's reports, on this object's thread.
    void progressed(int permille);
    void refused(const QString& reason);
    void decoded(const QVector<HeardLine>& lines, const QString& cutShort,
                 const std::shared_ptr<const waterfall::Raster>& picture);

    struct Shared;

  protected:
    // The thread's reports arrive as events.
    bool event(QEvent* event) override;

  private:
    QString path_;
    std::optional<QDateTime> start_;
    Listener listener_;
    std::shared_ptr<Shared> shared_;
};

}  // namespace kestrin::audio
