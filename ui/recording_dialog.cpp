/*
 * Collects a recording's path and an optional UTC start, and hands them to the caller through
 * path() and start() once Decode accepts. Typing or choosing a path tries to read a start from the
 * file name. A start found that way checks the box and sets startFromName_, while editing the time
 * by hand clears that flag. updateState runs after each change and keeps the Decode button, the
 * time edit and the note in step with the path and the box.
 */
#include "ui/recording_dialog.h"

#include <QCheckBox>
#include <QDateTimeEdit>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "recording/start_time.h"

namespace kestrin::ui {

namespace {

const QString TimeFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss");

// Only the file name is searched, not its folders; the time point's count is passed on as seconds
// since the epoch.
std::optional<QDateTime> StartInName(const QString& path) {
    const auto start = recording::StartFromName(QFileInfo(path).fileName().toStdString());
    if (!start) return std::nullopt;
    return QDateTime::fromSecsSinceEpoch(start->time_since_epoch().count(), Qt::UTC);
}

}  // namespace

RecordingDialog::RecordingDialog(const QString& folder, ChooseRecording choose, QWidget* parent)
    : QDialog(parent), folder_(folder), choose_(std::move(choose)) {
    setObjectName(QStringLiteral("RecordingDialog"));
    setWindowTitle(tr("Decode a recording"));

    path_ = new QLineEdit(this);
    path_->setObjectName(QStringLiteral("RecordingPath"));
    // About 48 average characters of the dialog's font, so the width follows the font size.
    path_->setMinimumWidth(fontMetrics().averageCharWidth() * 48);
    browse_ = new QPushButton(tr("&Browse…"), this);
    browse_->setObjectName(QStringLiteral("RecordingBrowse"));
    // Enter decodes also when Browse has the focus, as it has after choosing a recording.
    browse_->setAutoDefault(false);
    auto* file = new QHBoxLayout;
    file->addWidget(path_, 1);
    file->addWidget(browse_);

    startKnown_ = new QCheckBox(tr("&Known, in UTC:"), this);
    startKnown_->setObjectName(QStringLiteral("RecordingStartKnown"));
    start_ = new QDateTimeEdit(this);
    start_->setObjectName(QStringLiteral("RecordingStart"));
    start_->setTimeSpec(Qt::UTC);
    start_->setDisplayFormat(TimeFormat);
    // Checking the box without a time in the name starts from the current UTC time.
    start_->setDateTime(QDateTime::currentDateTimeUtc());
    auto* when = new QHBoxLayout;
    when->addWidget(startKnown_);
    when->addWidget(start_, 1);
    startNote_ = new QLabel(this);
    startNote_->setObjectName(QStringLiteral("RecordingStartNote"));
    startNote_->setWordWrap(true);

    auto* form = new QFormLayout;
    auto* fileLabel = new QLabel(tr("&Recording:"), this);
    fileLabel->setBuddy(path_);
    form->addRow(fileLabel, file);
    form->addRow(tr("Started:"), when);
    form->addRow(QString(), startNote_);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Cancel, this);
    decode_ = buttons->addButton(tr("&Decode"), QDialogButtonBox::AcceptRole);
    decode_->setObjectName(QStringLiteral("RecordingDecode"));
    decode_->setDefault(true);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);

    connect(browse_, &QPushButton::clicked, this, &RecordingDialog::browse);
    // textEdited fires on typing only, not on setText, which is why SetPath calls pathEdited
    // itself.
    connect(path_, &QLineEdit::textEdited, this, &RecordingDialog::pathEdited);
    connect(startKnown_, &QCheckBox::toggled, this, &RecordingDialog::updateState);
    // A hand-set time no longer comes from the name, so a later path without a time keeps it
    // instead of unchecking the box.
    connect(start_, &QDateTimeEdit::dateTimeChanged, this, [this] {
        startFromName_ = false;
        updateState();
    });
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    updateState();
}

QString RecordingDialog::path() const {
    // Trimmed, so a path of spaces alone counts as empty and leaves Decode disabled.
    return path_->text().trimmed();
}

std::optional<QDateTime> RecordingDialog::start() const {
    if (!startKnown_->isChecked()) return std::nullopt;
    return start_->dateTime().toUTC();
}

void RecordingDialog::SetPath(const QString& path) {
    path_->setText(path);
    pathEdited();
}

void RecordingDialog::browse() {
    // Opens at the folder of the typed path if there is one, else at the remembered folder; a
    // cancelled choice (empty) leaves the path as it was.
    const QString chosen = choose_(this, path().isEmpty() ? folder_ : QFileInfo(path()).path());
    if (!chosen.isEmpty()) SetPath(chosen);
}

// A name that carries a time sets the start; one that does not leaves the start as it was.
void RecordingDialog::pathEdited() {
    if (const auto start = StartInName(path())) {
        // Blocks dateTimeChanged, whose handler would clear startFromName_ just as it is being
        // set.
        const QSignalBlocker quiet(start_);
        start_->setDateTime(*start);
        startKnown_->setChecked(true);
        startFromName_ = true;
    } else if (startFromName_) {
        startKnown_->setChecked(false);
        startFromName_ = false;
    }
    updateState();
}

void RecordingDialog::updateState() {
    // Decode is enabled only while there is a path; the start may stay unknown.
    decode_->setEnabled(!path().isEmpty());
    start_->setEnabled(startKnown_->isChecked());
    if (!startKnown_->isChecked()) {
        startNote_->setText(
            tr("Unknown: the frames get no received time. Enter the time the "
               "recording started to give them one."));
    } else if (startFromName_) {
        startNote_->setText(tr("Read from the file name."));
    } else {
        startNote_->setText(tr("Each frame gets this time plus its place in the recording."));
    }
}

}  // namespace kestrin::ui
