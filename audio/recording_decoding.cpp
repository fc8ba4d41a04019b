#include "audio/recording_decoding.h"

#include <vector>

#include "cwaudio/copy_lines.h"
#include "cwaudio/decoder.h"
#include "recording/sound_file.h"

namespace kestrin::audio {

namespace {

// A second or so of audio a piece: progress and a cancel are seen within a blink.
constexpr std::size_t PieceFrames = 48000;

}  // namespace

RecordingDecoding::RecordingDecoding(QString path, std::optional<QDateTime> start,
                                     Listener listener)
    : path_(std::move(path)), start_(std::move(start)), listener_(std::move(listener)) {
    // Queued to this object's thread, where a report that arrives after a cancel is dropped.
    connect(
        this, &RecordingDecoding::progressedOnThread, this,
        [this](int permille) {
            if (!cancelled_ && listener_.progressed) listener_.progressed(permille);
        },
        Qt::QueuedConnection);
    connect(
        this, &RecordingDecoding::refusedOnThread, this,
        [this](const QString& reason) {
            if (!cancelled_ && listener_.failed) listener_.failed(reason);
        },
        Qt::QueuedConnection);
    connect(
        this, &RecordingDecoding::decodedOnThread, this,
        [this](const QVector<HeardLine>& lines) {
            if (!cancelled_ && listener_.progressed) listener_.progressed(1000);
            if (!cancelled_ && listener_.finished) listener_.finished(lines);
        },
        Qt::QueuedConnection);
}

RecordingDecoding::~RecordingDecoding() {
    cancelled_ = true;
    if (thread_) thread_->wait();
}

void RecordingDecoding::Start() {
    thread_.reset(QThread::create([this] { Run(); }));
    thread_->start();
}

void RecordingDecoding::Discard() {
    cancelled_ = true;
    deleteLater();
}

// On the decoding thread: what it reports goes to the object's own thread, queued
// (connected in the constructor), and is dropped there once cancelled.
void RecordingDecoding::Run() {
    std::string error;
    std::optional<recording::SoundFile> sound =
        recording::SoundFile::Open(path_.toStdString(), error);
    if (!sound) {
        const QString reason = QString::fromStdString(error);
        emit refusedOnThread(reason);
        return;
    }
    cwaudio::Decoder decoder(sound->sampleRate());
    if (!decoder.ok()) {
        const QString reason =
            tr("%1: its sample rate is %2 Hz; only recordings at 8 to 48 kHz can be decoded. "
               "Convert it to 8, 16, 44.1 or 48 kHz (for example with sox) and try again.")
                .arg(path_)
                .arg(sound->sampleRate());
        emit refusedOnThread(reason);
        return;
    }
    std::vector<cwaudio::Heard> heard;
    std::int64_t read = 0;
    int shown = -2;
    while (!cancelled_) {
        const std::vector<float> piece = sound->Read(PieceFrames);
        if (piece.empty()) break;
        const auto some = decoder.Feed(piece);
        heard.insert(heard.end(), some.begin(), some.end());
        read += static_cast<std::int64_t>(piece.size());
        const int permille =
            sound->frames() > 0
                ? static_cast<int>(std::min<std::int64_t>(999, read * 1000 / sound->frames()))
                : -1;
        if (permille != shown) {
            shown = permille;
            emit progressedOnThread(permille);
        }
    }
    if (cancelled_) return;
    const auto rest = decoder.Finish();
    heard.insert(heard.end(), rest.begin(), rest.end());

    const QVector<HeardLine> lines = HeardLines(cwaudio::CopyLines(heard), start_);
    emit decodedOnThread(lines);
}

}  // namespace kestrin::audio
