#include "pass/recording_copy.h"

#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <utility>

#include "pass/copy_model.h"

namespace kestrin {

namespace {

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

}  // namespace

RecordingCopy::RecordingCopy(CopyModel* copy, audio::MakeRecordingDecoder makeDecoder,
                             QObject* parent)
    : QObject(parent), copy_(copy), makeDecoder_(makeDecoder), folder_(QDir::homePath()) {}

// A decoding still running is stopped; its thread is not waited for, so closing the window never
// waits on a read.
RecordingCopy::~RecordingCopy() {
    delete decoding_;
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
    audio::RecordingDecoder::Listener listener;
    listener.progressed = [this](int permille) { emit progressed(permille); };
    listener.finished = [this](const QVector<audio::HeardLine>& heard, const QString& cutShort) {
        finished(heard, cutShort);
    };
    listener.pictured = [this](const waterfall::Raster& picture) { picture_ = picture; };
    listener.failed = [this](const QString& why) {
        // Ended before the failure is told: a view's progress still waiting out its delay would
        // come up over the message inside the message's own event loop and take the keys.
        stop();
        // The reason names the file.
        emit failed(tr("The recording could not be decoded:\n%1\n\nChoose a recording in WAV, "
                       "FLAC or OGG/Vorbis at 8 to 48 kHz.")
                        .arg(why));
    };
    decoding_ = makeDecoder_(path, start, listener);
    decodingName_ = QFileInfo(path).fileName();
    decodingStart_ = start;

    emit decodingStarted(decodingName_);
    decoding_->Start();
}

void RecordingCopy::Cancel() {
    if (!decoding_) return;
    const QString name = decodingName_;
    stop();
    emit report(tr("Decoding of %1 stopped; nothing was added").arg(name));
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
        lines.back().toneHz = line.toneHz;
        frames += line.frame ? 1 : 0;
        weak += line.frame && !line.sure ? 1 : 0;
    }
    copy_->AppendLines(lines);
    emit pictured(std::exchange(picture_, {}), heard);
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
    if (!decoding_) return;
    std::exchange(decoding_, nullptr)->Discard();
    emit decodingEnded();
}

}  // namespace kestrin
