#include "ui/recording_copy.h"

#include <sys/stat.h>

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QProgressDialog>
#include <QWidget>
#include <cerrno>
#include <cstring>
#include <utility>

#include "ui/copy_model.h"
#include "ui/module_entry.h"

namespace kestrin::ui {

namespace {

Q_LOGGING_CATEGORY(RecordingLog, "kestrin.recording")

// Why `path` is no file to decode, naming it; nothing for a regular file (or a link to one).
std::optional<QString> NoRegularFile(const QString& path) {
    struct stat status {};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return QStringLiteral("%1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno)));
    if (S_ISDIR(status.st_mode))
        return RecordingCopy::tr("%1: a folder, not a recording").arg(path);
    if (!S_ISREG(status.st_mode))
        return RecordingCopy::tr(
                   "%1: not a regular file (a FIFO, a device or a socket), not a "
                   "recording")
            .arg(path);
    return std::nullopt;
}

// The progress dialog appears only for recordings that take a moment: a short one is decoded
// before it would be seen.
constexpr int ProgressDelayMs = 400;

}  // namespace

RecordingCopy::RecordingCopy(CopyModel* copy, QWidget* window, QString module,
                             RecordingDialog::ChooseRecording choose, QObject* parent)
    : QObject(parent),
      copy_(copy),
      window_(window),
      module_(std::move(module)),
      choose_(std::move(choose)),
      action_(new QAction(tr("Decode a recording…"), this)),
      folder_(QDir::homePath()) {
    action_->setObjectName(QStringLiteral("MnuDecodeRecording"));
    connect(action_, &QAction::triggered, this, &RecordingCopy::Ask);
}

// A decoding still running is stopped; its thread is not waited for, so closing the window never
// waits on a read.
RecordingCopy::~RecordingCopy() {
    delete decoding_;
}

void RecordingCopy::Ask() {
    if (decoding_) return;
    if (dialog_) {
        dialog_->raise();
        dialog_->activateWindow();
        return;
    }
    // Opened, not run: the window goes on drawing and following fldigi behind it.
    dialog_ = new RecordingDialog(folder_, choose_, window_);
    dialog_->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog_, &QDialog::accepted, this,
            [this] { Decode(dialog_->path(), dialog_->start()); });
    dialog_->open();
}

// The module stays loaded: the decoders' code is in it. One that did not load is tried again
// with the next recording.
audio::MakeRecordingDecoder RecordingCopy::loadModule() {
    if (make_) return make_;
    make_ = ModuleEntry<audio::MakeRecordingDecoder>(module_, audio::MakeRecordingDecoderSymbol,
                                                     RecordingLog);
    return make_;
}

void RecordingCopy::Decode(const QString& path, const std::optional<QDateTime>& start) {
    if (decoding_) return;
    folder_ = QFileInfo(path).absolutePath();
    // Before any thread starts: a FIFO or a device would hold it in open() until someone
    // writes, and the window could never end it.
    if (const std::optional<QString> refusal = NoRegularFile(path)) {
        emit failed(tr("The recording could not be decoded:\n%1\n\nChoose a recording in WAV, "
                       "FLAC or OGG/Vorbis at 8 to 48 kHz.")
                        .arg(*refusal));
        return;
    }
    const audio::MakeRecordingDecoder make = loadModule();
    if (!make) {
        emit failed(tr("Cannot decode recordings: %1 did not load. Reinstall the program.")
                        .arg(QFileInfo(module_).fileName()));
        return;
    }
    audio::RecordingDecoder::Listener listener;
    listener.progressed = [this](int permille) { progressed(permille); };
    listener.finished = [this](const QVector<audio::HeardLine>& heard, const QString& cutShort) {
        finished(heard, cutShort);
    };
    listener.failed = [this](const QString& why) {
        // Gone before the message shows: a dialog still waiting out its delay would come up
        // over the message inside the message's own event loop and take the keys.
        delete std::exchange(progress_, nullptr);
        stop();
        // The reason names the file.
        emit failed(tr("The recording could not be decoded:\n%1\n\nChoose a recording in WAV, "
                       "FLAC or OGG/Vorbis at 8 to 48 kHz.")
                        .arg(why));
    };
    decoding_ = make(path, start, listener);
    decodingName_ = QFileInfo(path).fileName();
    decodingStart_ = start;

    progress_ =
        new QProgressDialog(tr("Decoding %1…").arg(decodingName_), tr("Cancel"), 0, 1000, window_);
    progress_->setObjectName(QStringLiteral("RecordingProgress"));
    progress_->setWindowTitle(tr("Decode a recording"));
    progress_->setWindowModality(Qt::WindowModal);
    progress_->setMinimumDuration(ProgressDelayMs);
    progress_->setAutoClose(false);
    progress_->setAutoReset(false);
    progress_->setValue(0);
    connect(progress_, &QProgressDialog::canceled, this, [this] {
        const QString name = decodingName_;
        stop();
        emit report(tr("Decoding of %1 stopped; nothing was added").arg(name));
    });
    decoding_->Start();
}

void RecordingCopy::progressed(int permille) {
    if (!progress_) return;
    if (permille < 0) {
        progress_->setMaximum(0);  // the length is unknown: a busy bar
    } else {
        progress_->setValue(permille);
    }
}

void RecordingCopy::finished(const QVector<audio::HeardLine>& heard, const QString& cutShort) {
    const QString name = decodingName_;
    // What was heard before the end is added all the same; the report says first that it is
    // not the whole recording.
    const QString shortfall =
        cutShort.isEmpty() ? QString() : tr("%1 was %2; ").arg(name, cutShort);
    stop();
    QList<ReceivedLine> lines;
    lines.reserve(heard.size() + 1);
    // After other text, a note line says where the recording's lines begin and when it started:
    // its frames are not the same pass as those above.
    const bool empty = copy_->readings().size() == 1 && copy_->LineText({0, 0}).isEmpty();
    if (!empty && !heard.isEmpty()) {
        lines.append(
            {tr("Recording %1, started %2")
                 .arg(name, decodingStart_ ? decodingStart_->toUTC().toString(
                                                 QStringLiteral("yyyy-MM-dd HH:mm:ss 'UTC'"))
                                           : tr("at an unknown time")),
             QDateTime()});
    }
    int frames = 0;
    int weak = 0;
    for (const audio::HeardLine& line : heard) {
        lines.append({line.text, line.received, false, name});
        frames += line.frame ? 1 : 0;
        weak += line.frame && !line.sure ? 1 : 0;
    }
    copy_->AppendLines(lines);
    if (frames == 0) {
        emit report(shortfall +
                    (heard.isEmpty()
                         ? tr("Nothing was heard in %1").arg(name)
                         : tr("No frame was heard in %1; its text was added").arg(name)));
        return;
    }
    QString added = frames == 1 ? tr("1 frame from %1 added").arg(name)
                                : tr("%1 frames from %2 added").arg(frames).arg(name);
    if (weak > 0) added += tr(", %1 of them weak (doubtful)").arg(weak);
    emit report(shortfall + added);
}

// Called from the decoder's own callbacks too, so it is discarded, deleted once they have
// returned; its thread stops within a piece of the recording.
void RecordingCopy::stop() {
    if (decoding_) {
        std::exchange(decoding_, nullptr)->Discard();
    }
    if (progress_) {
        progress_->disconnect(this);
        progress_->hide();
        progress_->deleteLater();
        progress_ = nullptr;
    }
}

}  // namespace kestrin::ui
