#pragma once
// "Decode a recording…" in the input box's menu: asks for a recording and its start
// (RecordingDialog), decodes it on a thread of its own (audio::RecordingDecoder, from the
// recording module, loaded on the first use and kept) behind a progress dialog that can stop it,
// and appends what was heard to the copy as one undo step, each frame with its received time when
// the start is known.

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <optional>

#include "ui/recording_dialog.h"

class QAction;
class QProgressDialog;
class QWidget;

#include "audio/recording_decoder.h"

namespace kestrin::ui {

class CopyModel;

class RecordingCopy : public QObject {
    Q_OBJECT

  public:
    // `module`: the recording module's file.
    RecordingCopy(CopyModel* copy, QWidget* window, QString module,
                  RecordingDialog::ChooseRecording choose, QObject* parent = nullptr);
    ~RecordingCopy() override;

    QAction* action() const { return action_; }
    // Asks for the recording; the decoding starts when the operator confirms.
    void Ask();
    // Decodes `path`, whose first sample was at `start` (UTC) if known.
    void Decode(const QString& path, const std::optional<QDateTime>& start);
    bool decoding() const { return decoding_ != nullptr; }

  signals:
    // A line for the status line: what was appended, or that the decoding was stopped.
    void report(const QString& text);
    // A recording that could not be decoded, and why, in the operator's words.
    void failed(const QString& text);

  private:
    audio::MakeRecordingDecoder loadModule();
    void progressed(int permille);
    void finished(const QVector<audio::HeardLine>& heard, const QString& cutShort);
    void stop();

    CopyModel* copy_;
    QWidget* window_;
    QString module_;
    audio::MakeRecordingDecoder make_ = nullptr;
    RecordingDialog::ChooseRecording choose_;
    QAction* action_;
    QString folder_;  // where the last recording was, for the next
    QPointer<RecordingDialog> dialog_;
    audio::RecordingDecoder* decoding_ = nullptr;  // discarded, not deleted: see stop()
    QString decodingName_;                         // the recording's file name, for reports
    std::optional<QDateTime> decodingStart_;       // its start, for the note before its lines
    QProgressDialog* progress_ = nullptr;
};

}  // namespace kestrin::ui
