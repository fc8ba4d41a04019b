/*
 * Builds two self-deleting dialogs over FrameSubmission. ShowQueuedForms is shown modeless and
 * refreshes a read-only text with QueuedForms on every queuesChanged. AskToSend is opened
 * window-modal. It takes one snapshot of HeldBack and one UTC instant, builds the summary, the
 * warnings and the list from them, and on accept hands that same snapshot to Send.
 */
#include "ui/submission_dialogs.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "pass/frame_submission.h"

namespace kestrin::ui {

void ShowQueuedForms(FrameSubmission* submission, QWidget* parent) {
    auto* dialog = new QDialog(parent);
    dialog->setObjectName(QStringLiteral("WhatWouldBeSent"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(FrameSubmission::tr("What would be sent to the satellite team"));
    auto* text = new QPlainTextEdit(submission->QueuedForms(), dialog);
    text->setObjectName(QStringLiteral("WhatWouldBeSentText"));
    text->setReadOnly(true);
    // The text widget is the connection's context, so the refresh stops when the dialog deletes
    // it. The text is replaced only when the forms differ, which keeps the operator's scroll
    // position and selection while nothing changed.
    QObject::connect(submission, &FrameSubmission::queuesChanged, text, [submission, text] {
        const QString forms = submission->QueuedForms();
        if (text->toPlainText() != forms) text->setPlainText(forms);
    });
    text->setLineWrapMode(QPlainTextEdit::NoWrap);
    auto* layout = new QVBoxLayout(dialog);
    layout->addWidget(text);
    dialog->resize(720, 320);
    dialog->show();
}

void AskToSend(FrameSubmission* submission, QWidget* parent) {
    const QList<FrameSubmission::HeldFrame> frames = submission->HeldBack();
    // One instant serves both the summary and the warnings, so the two describe the same moment.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    auto* dialog = new QDialog(parent);
    dialog->setObjectName(QStringLiteral("SendTheseFrames"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(FrameSubmission::tr("Send these frames to the satellite team"));
    auto* layout = new QVBoxLayout(dialog);
    auto* summary = new QLabel(submission->HeldBackSummary(frames, now), dialog);
    summary->setObjectName(QStringLiteral("SendTheseSummary"));
    summary->setWordWrap(true);
    layout->addWidget(summary);
    // The bold warning label is added only when there is at least one warning, joined one per
    // line.
    if (const QStringList warnings = submission->HeldBackWarnings(frames, now);
        !warnings.isEmpty()) {
        auto* warning = new QLabel(warnings.join(QLatin1Char('\n')), dialog);
        warning->setObjectName(QStringLiteral("SendTheseWarnings"));
        warning->setWordWrap(true);
        QFont bold = warning->font();
        bold.setBold(true);
        warning->setFont(bold);
        layout->addWidget(warning);
    }
    QStringList lines;
    // Each line holds the timestamp, the frame and the origin, separated by two spaces.
    for (const FrameSubmission::HeldFrame& held : frames)
        lines << held.frame.timestamp + QStringLiteral("  ") + held.frame.frame +
                     QStringLiteral("  ") + held.origin;
    auto* list = new QPlainTextEdit(lines.join(QLatin1Char('\n')), dialog);
    list->setObjectName(QStringLiteral("SendTheseList"));
    list->setReadOnly(true);
    list->setLineWrapMode(QPlainTextEdit::NoWrap);
    layout->addWidget(list);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Cancel, dialog);
    QPushButton* send =
        buttons->addButton(FrameSubmission::tr("Send"), QDialogButtonBox::AcceptRole);
    send->setObjectName(QStringLiteral("SendTheseFramesButton"));
    // Send stays disabled when nothing is held back or while setUp() is false. Cancel can always
    // close the dialog.
    send->setEnabled(!frames.isEmpty() && submission->setUp());
    // The button box's accepted and rejected signals only close the dialog. Sending is tied to the
    // dialog's accepted, so it happens only when the dialog is accepted through Send.
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    // The frames as the operator saw them, not what the box holds by the time of the click.
    QObject::connect(dialog, &QDialog::accepted, submission,
                     [submission, frames] { submission->Send(frames); });
    layout->addWidget(buttons);
    dialog->resize(720, 360);
    dialog->open();
}

}  // namespace kestrin::ui
