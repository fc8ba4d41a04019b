#pragma once
// A recording's decoding: decodes it on a thread of its own (audio::RecordingDecoder), tells how
// far it has got so that a view can show it and stop it, and appends what was heard to the copy as
// one undo step, each frame with its received time when the start is known.

#include <QDateTime>
#include <QObject>
#include <QString>
#include <optional>

#include "audio/recording_decoder.h"

namespace kestrin {

class CopyModel;

class RecordingCopy : public QObject {
    Q_OBJECT

  public:
    // `makeDecoder` makes the decoder of each recording.
    RecordingCopy(CopyModel* copy, audio::MakeRecordingDecoder makeDecoder,
                  QObject* parent = nullptr);
    ~RecordingCopy() override;

    // Decodes `path`, whose first sample was at `start` (UTC) if known.
    void Decode(const QString& path, const std::optional<QDateTime>& start);
    bool decoding() const { return decoding_ != nullptr; }
    // Stops the decoding under way; nothing of it is added.
    void Cancel();
    // Where the last recording was, for the next.
    const QString& folder() const { return folder_; }

  signals:
    // A decoding began, of the recording with this file name.
    void decodingStarted(const QString& name);
    // Permille of the recording decoded; -1 while its length is unknown.
    void progressed(int permille);
    // The decoding ended, whichever way, before its lines are added or its failure is told.
    void decodingEnded();
    // A line for the status line: what was appended, or that the decoding was stopped.
    void report(const QString& text);
    // A recording that could not be decoded, and why, in the operator's words.
    void failed(const QString& text);
    // The whole recording as a waterfall, and the lines heard in it, as they are appended.
    void pictured(const waterfall::Raster& picture, const QVector<audio::HeardLine>& lines);

  private:
    void finished(const QVector<audio::HeardLine>& heard, const QString& cutShort);
    void stop();

    CopyModel* copy_;
    audio::MakeRecordingDecoder makeDecoder_;
    QString folder_;
    audio::RecordingDecoder* decoding_ = nullptr;  // discarded, not deleted: see stop()
    QString decodingName_;                         // the recording's file name, for reports
    std::optional<QDateTime> decodingStart_;       // its start, for the note before its lines
    waterfall::Raster picture_;                    // its waterfall, told with its lines
};

}  // namespace kestrin
