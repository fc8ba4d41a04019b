#pragma once
// The dialogs of sending frames to the satellite team (FrameSubmission): what would be sent, and
// the frames held back, shown before the operator sends them.

class QWidget;

namespace kestrin {
class FrameSubmission;
}

namespace kestrin::ui {

// A window with the queued forms, kept up to date while it is open.
void ShowQueuedForms(FrameSubmission* submission, QWidget* parent);

// "Send these frames to the satellite team…": shows the frames held back, and queues them when
// the operator says Send.
void AskToSend(FrameSubmission* submission, QWidget* parent);

}  // namespace kestrin::ui
