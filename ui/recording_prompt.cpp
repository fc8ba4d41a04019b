#include "ui/recording_prompt.h"

#include <QAction>
#include <QProgressDialog>
#include <utility>

#include "pass/recording_copy.h"

namespace kestrin::ui {
namespace {

// The progress dialog appears only for recordings that take a moment: a short one is decoded
// before it would be seen.
constexpr int ProgressDelayMs = 400;

}  // namespace

RecordingPrompt::RecordingPrompt(RecordingCopy* recording, QWidget* window,
                                 RecordingDialog::ChooseRecording choose, QObject* parent)
    : QObject(parent),
      recording_(recording),
      window_(window),
      choose_(std::move(choose)),
      action_(new QAction(tr("Decode a recording…"), this)) {
    action_->setObjectName(QStringLiteral("MnuDecodeRecording"));
    connect(action_, &QAction::triggered, this, &RecordingPrompt::Ask);
    connect(recording_, &RecordingCopy::decodingStarted, this, &RecordingPrompt::showProgress);
    connect(recording_, &RecordingCopy::progressed, this, &RecordingPrompt::progressed);
    connect(recording_, &RecordingCopy::decodingEnded, this, &RecordingPrompt::hideProgress);
}

void RecordingPrompt::Ask() {
    if (recording_->decoding()) return;
    if (dialog_) {
        dialog_->raise();
        dialog_->activateWindow();
        return;
    }
    // Opened, not run: the window goes on drawing and following fldigi behind it.
    dialog_ = new RecordingDialog(recording_->folder(), choose_, window_);
    dialog_->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog_, &QDialog::accepted, this,
            [this] { recording_->Decode(dialog_->path(), dialog_->start()); });
    dialog_->open();
}

void RecordingPrompt::showProgress(const QString& name) {
    progress_ = new QProgressDialog(tr("Decoding %1…").arg(name), tr("Cancel"), 0, 1000, window_);
    progress_->setObjectName(QStringLiteral("RecordingProgress"));
    progress_->setWindowTitle(tr("Decode a recording"));
    progress_->setWindowModality(Qt::WindowModal);
    progress_->setMinimumDuration(ProgressDelayMs);
    progress_->setAutoClose(false);
    progress_->setAutoReset(false);
    progress_->setValue(0);
    connect(progress_, &QProgressDialog::canceled, this, [this] {
        cancelling_ = true;
        recording_->Cancel();
        cancelling_ = false;
    });
}

void RecordingPrompt::progressed(int permille) {
    if (!progress_) return;
    if (permille < 0) {
        progress_->setMaximum(0);  // the length is unknown: a busy bar
    } else {
        progress_->setValue(permille);
    }
}

// Gone at once, unless it is the dialog's own Cancel that ended the decoding: one still waiting
// out its delay would otherwise come up over a failure's message, inside the message's own
// event loop, and take the keys.
void RecordingPrompt::hideProgress() {
    if (!progress_) return;
    QProgressDialog* progress = std::exchange(progress_, nullptr);
    progress->disconnect(this);
    if (cancelling_) {
        progress->hide();
        progress->deleteLater();
    } else {
        delete progress;
    }
}

}  // namespace kestrin::ui
