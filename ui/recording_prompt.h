#pragma once
// "Decode a recording…" in the input box's menu: asks for a recording and its start
// (RecordingDialog), and shows the decoding (RecordingCopy) behind a progress dialog that can
// stop it.

#include <QObject>
#include <QPointer>

#include "ui/recording_dialog.h"

class QAction;
class QProgressDialog;
class QWidget;

namespace kestrin {
class RecordingCopy;
}

namespace kestrin::ui {

class RecordingPrompt : public QObject {
    Q_OBJECT

  public:
    RecordingPrompt(RecordingCopy* recording, QWidget* window,
                    RecordingDialog::ChooseRecording choose, QObject* parent = nullptr);

    QAction* action() const { return action_; }
    // Asks for the recording; the decoding starts when the operator confirms.
    void Ask();

  private:
    void showProgress(const QString& name);
    void progressed(int permille);
    void hideProgress();

    RecordingCopy* recording_;
    QWidget* window_;
    RecordingDialog::ChooseRecording choose_;
    QAction* action_;
    QPointer<RecordingDialog> dialog_;
    QProgressDialog* progress_ = nullptr;
    bool cancelling_ = false;  // the progress dialog's own Cancel is being handled
};

}  // namespace kestrin::ui
