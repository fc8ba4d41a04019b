#pragma once
// A recording decoded on a thread of its own, so that the window stays responsive, shows how
// far it has got and can stop it. What was heard comes back as the lines of a copy, each frame
// with the UTC moment it ended when the recording's start is known.

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QThread>
#include <QVector>
#include <atomic>
#include <memory>
#include <optional>

#include "audio/heard_line.h"

namespace kestrin::audio {

class RecordingDecoding : public QObject {
    Q_OBJECT

  public:
    // `start`: the recording's UTC start, or nothing.
    RecordingDecoding(QString path, std::optional<QDateTime> start, QObject* parent = nullptr);
    // Stops the decoding and waits for its thread.
    ~RecordingDecoding() override;

    void Start();
    // Stops as soon as the current piece is decoded; nothing is reported after.
    void Cancel();

    const QString& path() const { return path_; }
    // Valid after `finished`.
    const QVector<HeardLine>& lines() const { return lines_; }

  signals:
    // Permille of the recording decoded; -1 while its length is unknown.
    void progressed(int permille);
    void finished();
    void failed(const QString& reason);

    // The decoding thread's reports, passed on by the object's own thread unless cancelled.
    void progressedOnThread(int permille);
    void refusedOnThread(const QString& reason);
    void decodedOnThread(const QVector<kestrin::audio::HeardLine>& lines);

  private:
    void Run();

    QString path_;
    std::optional<QDateTime> start_;
    std::unique_ptr<QThread> thread_;
    std::atomic<bool> cancelled_{false};
    QVector<HeardLine> lines_;
};

}  // namespace kestrin::audio
