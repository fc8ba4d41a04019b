#include "audio/recording_decoding.h"

#include <QCoreApplication>
#include <QEvent>
#include <QMutex>
#include <QThread>
#include <atomic>
#include <functional>
#include <vector>

#include "cwaudio/copy_lines.h"
#include "cwaudio/decoder.h"
#include "recording/sound_file.h"

namespace kestrin::audio {

// What the decoding thread and its owner share: the owner while it lives, and whether to stop.
struct RecordingDecoding::Shared {
    QMutex mutex;
    RecordingDecoding* owner = nullptr;  // guarded by mutex; null once the owner is gone
    std::atomic<bool> cancelled{false};
};

namespace {

using Shared = RecordingDecoding::Shared;

// A second or so of audio a piece: progress and a cancel are seen within a blink.
constexpr std::size_t PieceFrames = 48000;

// A report of the thread's, run on the owner's thread.
class CallEvent : public QEvent {
  public:
    static const QEvent::Type Kind;
    explicit CallEvent(std::function<void(RecordingDecoding&)> call)
        : QEvent(Kind), call_(std::move(call)) {}
    void Run(RecordingDecoding& owner) const { call_(owner); }

  private:
    std::function<void(RecordingDecoding&)> call_;
};

const QEvent::Type CallEvent::Kind = static_cast<QEvent::Type>(QEvent::registerEventType());

// Runs `report` on the owner's thread, unless the owner has gone or the decoding was stopped by
// then. The owner cannot go while the report is posted: it takes the mutex first, and events
// posted to an object are deleted with it.
void Tell(Shared& shared, std::function<void(RecordingDecoding&)> report) {
    const QMutexLocker lock(&shared.mutex);
    if (shared.owner == nullptr) return;
    Shared* cell = &shared;
    QCoreApplication::postEvent(
        shared.owner, new CallEvent([cell, report = std::move(report)](RecordingDecoding& owner) {
            if (!cell->cancelled) report(owner);
        }));
}

void Run(const QString& path, const std::optional<QDateTime>& start, Shared& shared) {
    std::string error;
    std::optional<recording::SoundFile> sound =
        recording::SoundFile::Open(path.toStdString(), error);
    if (!sound) {
        const QString reason = QString::fromStdString(error);
        Tell(shared, [reason](RecordingDecoding& owner) { owner.refused(reason); });
        return;
    }
    cwaudio::Decoder decoder(sound->sampleRate());
    if (!decoder.ok()) {
        const QString reason =
            RecordingDecoding::tr(
                "%1: its sample rate is %2 Hz; only recordings at 8 to 48 kHz can be decoded. "
                "Convert it to 8, 16, 44.1 or 48 kHz (for example with sox) and try again.")
                .arg(path)
                .arg(sound->sampleRate());
        Tell(shared, [reason](RecordingDecoding& owner) { owner.refused(reason); });
        return;
    }
    // The whole recording's picture, gathered as it is decoded: one byte a pixel kept.
    decoder.KeepSpectrum();
    waterfall::Waterfall picture;
    const auto gather = [&] {
        picture.Add(std::span<const cwaudio::SpectrumRow>(decoder.TakeSpectrumRows()));
        picture.Add(std::span<const cwaudio::FollowedBlock>(decoder.TakeFollowed()));
    };
    std::vector<cwaudio::Heard> heard;
    std::int64_t read = 0;
    int shown = -2;
    while (!shared.cancelled) {
        const std::vector<float> piece = sound->Read(PieceFrames);
        if (piece.empty()) break;
        const auto some = decoder.Feed(piece);
        heard.insert(heard.end(), some.begin(), some.end());
        gather();
        read += static_cast<std::int64_t>(piece.size());
        const int permille =
            sound->frames() > 0
                ? static_cast<int>(std::min<std::int64_t>(999, read * 1000 / sound->frames()))
                : -1;
        if (permille != shown) {
            shown = permille;
            Tell(shared, [permille](RecordingDecoding& owner) { owner.progressed(permille); });
        }
    }
    if (shared.cancelled) return;
    const auto rest = decoder.Finish();
    heard.insert(heard.end(), rest.begin(), rest.end());
    gather();
    picture.Add(std::span<const cwaudio::Heard>(heard));
    const auto drawn = std::make_shared<const waterfall::Raster>(picture.Render());

    QString cutShort;
    if (sound->cutShort()) {
        cutShort =
            RecordingDecoding::tr("cut short while it was read, after %1 of its %2 s")
                .arg(static_cast<double>(sound->framesRead()) / sound->sampleRate(), 0, 'f', 1)
                .arg(sound->seconds(), 0, 'f', 1);
    }
    const QVector<HeardLine> lines = HeardLines(cwaudio::CopyLines(heard), start);
    Tell(shared, [lines, cutShort, drawn](RecordingDecoding& owner) {
        owner.decoded(lines, cutShort, drawn);
    });
}

}  // namespace

RecordingDecoding::RecordingDecoding(QString path, std::optional<QDateTime> start,
                                     Listener listener)
    : path_(std::move(path)),
      start_(std::move(start)),
      listener_(std::move(listener)),
      shared_(std::make_shared<Shared>()) {
    shared_->owner = this;
}

RecordingDecoding::~RecordingDecoding() {
    Shared& shared = *shared_;
    shared.cancelled = true;
    const QMutexLocker lock(&shared.mutex);
    shared.owner = nullptr;
}

void RecordingDecoding::Start() {
    // The thread keeps the shared cell, and its QThread is deleted once it has ended: no one
    // waits for it.
    QThread* thread = QThread::create(
        [path = path_, start = start_, shared = shared_] { Run(path, start, *shared); });
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    thread->start();
}

void RecordingDecoding::Discard() {
    shared_->cancelled = true;
    deleteLater();
}

bool RecordingDecoding::event(QEvent* event) {
    if (event->type() != CallEvent::Kind) return QObject::event(event);
    static_cast<const CallEvent*>(event)->Run(*this);
    return true;
}

void RecordingDecoding::progressed(int permille) {
    if (listener_.progressed) listener_.progressed(permille);
}

void RecordingDecoding::refused(const QString& reason) {
    if (listener_.failed) listener_.failed(reason);
}

void RecordingDecoding::decoded(const QVector<HeardLine>& lines, const QString& cutShort,
                                const std::shared_ptr<const waterfall::Raster>& picture) {
    if (listener_.progressed) listener_.progressed(1000);
    if (!shared_->cancelled && listener_.pictured) listener_.pictured(*picture);
    if (!shared_->cancelled && listener_.finished) listener_.finished(lines, cutShort);
}

RecordingDecoder* MakeRecordingDecoding(const QString& path, const std::optional<QDateTime>& start,
                                        const RecordingDecoder::Listener& listener) {
    return new RecordingDecoding(path, start, listener);
}

}  // namespace kestrin::audio
