#include "audio/sound_card.h"

#include <QAudioDevice>
#include <QCoreApplication>
#include <QDateTime>
#include <QMediaDevices>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "audio/pulse_record.h"
#include "cwaudio/copy_lines.h"
#include "cwaudio/decoder.h"

namespace kestrin::audio {

namespace {

constexpr int RetryMs = 3000;
constexpr int LowestRate = 8000, HighestRate = 48000;
constexpr double HearingEverySeconds = 1.0;
// A read waits for a tenth of a second of audio: an end asked for waits no longer than that.
constexpr int ChunksPerSecond = 10;
constexpr int DevicePollMs = 2000;
constexpr int StopWaitMs = 2000;

// An input to listen to: one Qt Multimedia lists, or a monitor of the sound server's.
struct Input {
    QString id;  // the source's name, the device PulseRecord::Open takes
    QString description;
    int sampleRate = 0;  // the device's own; 0: not known
};

Input FromQt(const QAudioDevice& device) {
    return {QString::fromUtf8(device.id()), device.description(),
            device.preferredFormat().sampleRate()};
}

// The server's monitors; none when it is not there. Nothing when it did not answer in time: a
// busy server's monitors are not taken for gone, which would end listening to one.
std::optional<std::vector<PulseSource>> MonitorSources() {
    PulseSources listed = ListPulseSources();
    if (listed.end == PulseSources::End::TimedOut) return std::nullopt;
    std::erase_if(listed.sources, [](const PulseSource& source) { return !source.monitor; });
    return std::move(listed.sources);
}

// Qt's inputs with their ids unchanged (conf.ini names them), then the monitors; one that Qt
// lists itself is Qt's.
std::vector<Input> Inputs(const std::vector<PulseSource>& monitors) {
    std::vector<Input> inputs;
    for (const QAudioDevice& device : QMediaDevices::audioInputs())
        inputs.push_back(FromQt(device));
    const std::size_t fromQt = inputs.size();
    for (const PulseSource& monitor : monitors) {
        Input input{QString::fromStdString(monitor.name),
                    QString::fromStdString(monitor.description), monitor.sampleRate};
        const auto qtEnd = inputs.begin() + static_cast<std::ptrdiff_t>(fromQt);
        if (std::none_of(inputs.begin(), qtEnd,
                         [&input](const Input& listed) { return listed.id == input.id; }))
            inputs.push_back(std::move(input));
    }
    return inputs;
}

std::optional<Input> FindDevice(const QString& wanted, const std::vector<PulseSource>& monitors) {
    if (wanted.isEmpty()) {
        const QAudioDevice device = QMediaDevices::defaultAudioInput();
        if (device.isNull()) return std::nullopt;
        return FromQt(device);
    }
    for (Input& input : Inputs(monitors))
        if (input.id == wanted || input.description == wanted) return std::move(input);
    return std::nullopt;
}

QStringList DeviceIds(const std::vector<PulseSource>& monitors) {
    QStringList ids;
    for (const Input& input : Inputs(monitors)) ids.append(input.id);
    return ids;
}

}  // namespace

// What a capture reports reaches its owner through this: the owner may go while a capture is
// stuck inside the sound system (a server that hangs keeps an open or a read waiting for ever),
// and what the capture says then goes nowhere.
struct CaptureLink {
    std::mutex mutex;
    SoundCard* owner = nullptr;
    // A waterfall is shown: the capture hands out its decoder's spectra.
    std::atomic<bool> keepSpectrum = false;

    // Runs `call` on the owner's thread, if the owner is still there when it is posted; an event
    // posted to an owner that goes before it is run is deleted with the owner's queue.
    void Post(std::function<void(SoundCard&)> call) {
        const std::lock_guard<std::mutex> lock(mutex);
        if (owner) QCoreApplication::postEvent(owner, new SoundCard::CallEvent(std::move(call)));
    }
};

// The capturing side, on its own thread: reads the device a chunk at a time, between the
// thread's events (End among them), decodes it and tells the owner what it heard.
class Capture : public QObject {
  public:
    Capture(std::shared_ptr<CaptureLink> link, int generation, Input device)
        : link_(std::move(link)), generation_(generation), device_(std::move(device)) {}

    void Begin() {
        const int preferred = device_.sampleRate;
        const int rate = preferred > 0 ? std::clamp(preferred, LowestRate, HighestRate) : 48000;
        chunk_.resize(static_cast<std::size_t>(rate / ChunksPerSecond));
        QString why;
        stream_ = PulseRecord::Open(device_.id, rate, static_cast<int>(chunk_.size()), why);
        if (!stream_) {
            Fail(why);
            return;
        }
        decoder_.emplace(rate);
        // Each read waits for the next chunk; the events in between are the thread's.
        reader_.setInterval(0);
        QObject::connect(&reader_, &QTimer::timeout, this, [this] { ReadChunk(); });
        reader_.start();
        link_->Post(
            [generation = generation_](SoundCard& owner) { owner.captureStarted(generation); });
    }

    // Stops reading, tells what the decoder still held, and ends the thread.
    // Only the capture of this generation ends; the others ended before.
    void End(int generation) {
        if (generation != generation_) return;
        reader_.stop();
        stream_.reset();
        if (decoder_) Tell(decoder_->Finish());
        decoder_.reset();
        QThread::currentThread()->quit();
    }

  private:
    void ReadChunk() {
        QString why;
        if (!stream_->Read(chunk_, why)) {
            reader_.stop();
            Fail(why);
            return;
        }
        Tell(decoder_->Feed(chunk_));
        HandOutSpectrum();
        if (decoder_->Seconds() >= nextHearing_) {
            nextHearing_ = decoder_->Seconds() + HearingEverySeconds;
            const cwaudio::Hearing now = decoder_->Now();
            SoundListener::Hearing hearing{
                now.signal, now.toneHz, now.wordsPerMinute, now.snrDb, {}};
            for (const cwaudio::Hearing::Other& other : now.others)
                hearing.others.append({other.toneHz, other.frames});
            link_->Post([hearing](SoundCard& owner) { emit owner.hearingChanged(hearing); });
        }
    }

    void Fail(const QString& why) {
        link_->Post([generation = generation_, why](SoundCard& owner) {
            owner.captureFailed(generation, why);
        });
    }

    // Once asked, the decoder keeps its spectra until taken; when no one looks any more they are
    // not taken, and it lets them go after two minutes of audio.
    void HandOutSpectrum() {
        if (!link_->keepSpectrum.load(std::memory_order_relaxed)) return;
        if (!keepingSpectrum_) {
            decoder_->KeepSpectrum();
            keepingSpectrum_ = true;
        }
        SoundListener::Spectrum spectrum{decoder_->TakeSpectrumRows(), decoder_->TakeFollowed()};
        if (spectrum.rows.empty() && spectrum.followed.empty()) return;
        link_->Post(
            [spectrum = std::move(spectrum)](SoundCard& owner) { emit owner.spectrum(spectrum); });
    }

    // Lines heard, each frame timed by the clock now, less how long ago in the audio it ended.
    void Tell(const std::vector<cwaudio::Heard>& heard) {
        if (heard.empty() || !decoder_) return;
        const QDateTime now = QDateTime::currentDateTimeUtc();
        const std::optional<QDateTime> start =
            now.addMSecs(-std::llround(decoder_->Seconds() * 1000));
        const QVector<HeardLine> lines = HeardLines(cwaudio::CopyLines(heard), start);
        link_->Post([lines](SoundCard& owner) { emit owner.heard(lines); });
    }

    std::shared_ptr<CaptureLink> link_;
    int generation_;
    Input device_;
    std::unique_ptr<PulseRecord> stream_;
    std::vector<float> chunk_;
    std::optional<cwaudio::Decoder> decoder_;
    double nextHearing_ = 0;
    bool keepingSpectrum_ = false;
    QTimer reader_{this};  // a child, so that it moves to the capture's thread with it
};

SoundCard::SoundCard(QObject* parent) : QObject(parent), link_(std::make_shared<CaptureLink>()) {
    link_->owner = this;
    retry_.setInterval(RetryMs);
    retry_.setSingleShot(true);
    connect(&retry_, &QTimer::timeout, this, &SoundCard::tryDevice);
    // Qt's own notice of devices that come and go does not always come, and the server's
    // monitors have none; the lists are read again every few seconds instead.
    devicePoll_.setInterval(DevicePollMs);
    connect(&devicePoll_, &QTimer::timeout, this, &SoundCard::listMonitors);
    devicePoll_.start();
    // Once here, within the listing's time limit, so that a monitor conf.ini names is listened
    // to from the first.
    monitors_ = MonitorSources().value_or(std::vector<PulseSource>());
    known_ = DeviceIds(monitors_);
}

SoundCard::~SoundCard() {
    {
        const std::lock_guard<std::mutex> lock(link_->mutex);
        link_->owner = nullptr;
    }
    retire();
    if (lister_) lister_->wait();  // not long: the listing has a time limit
    // A capture stuck inside the sound system cannot be stopped; its thread is left to the end
    // of the program rather than stopping the program's end.
    for (auto& thread : retired_) {
        if (!thread->wait(StopWaitMs)) (void)thread.release();
    }
}

QVector<SoundListener::Device> SoundCard::devices() const {
    QVector<Device> list;
    const QString preferred = QString::fromUtf8(QMediaDevices::defaultAudioInput().id());
    for (const Input& input : Inputs(monitors_))
        list.append({input.id, input.description, input.id == preferred});
    return list;
}

void SoundCard::start(const QString& device) {
    retire();
    wanted_ = device;
    missing_.clear();
    description_ = device;
    tryDevice();
}

void SoundCard::stop() {
    retry_.stop();
    QThread* ending = thread_.get();
    retire();
    missing_.clear();
    setState(State::Off);
    // What the decoder still held is told before stop returns, so that the text of the receiver
    // that takes over comes after it, never before or in between. The capture ends after its
    // read (a tenth of a second) and the decoder's last look at what it held (a few tenths on a
    // busy machine); one stuck inside the sound system is waited for two seconds at most, and
    // what it tells then still comes, later.
    if (ending != nullptr && ending->wait(StopWaitMs))
        QCoreApplication::sendPostedEvents(this, CallEvent::Kind);
}

void SoundCard::keepSpectrum(bool on) {
    link_->keepSpectrum = on;
}

void SoundCard::tryDevice() {
    retry_.stop();
    if (thread_) return;  // a capture is opening or listening already
    std::optional<Input> device = FindDevice(wanted_, monitors_);
    // A pass heard through the wrong input beats a pass lost waiting for the right one; the
    // status line names both.
    missing_ = !device && !wanted_.isEmpty() ? wanted_ : QString();
    if (!device && !missing_.isEmpty()) device = FindDevice(QString(), monitors_);
    if (!device) {
        missing_.clear();
        if (!wanted_.isEmpty()) description_ = wanted_;
        setState(State::Waiting, wanted_.isEmpty() ? tr("no input device") : tr("not connected"));
        retry_.start();
        return;
    }
    description_ = device->description;
    listened_ = device->id;
    auto thread = std::make_unique<QThread>();
    thread->setObjectName(QStringLiteral("Sound card"));
    capture_ = new Capture(link_, ++generation_, *device);
    capture_->moveToThread(thread.get());
    connect(thread.get(), &QThread::finished, capture_, &QObject::deleteLater);
    // Both on the capture's thread: it begins as the thread starts, and ends when told.
    connect(thread.get(), &QThread::started, capture_, &Capture::Begin);
    connect(this, &SoundCard::endCapture, capture_, &Capture::End);
    thread->start();
    thread_ = std::move(thread);
    setState(State::Waiting, tr("opening it"));
}

// The capture in use ends on its own thread, telling what its decoder held; nothing here waits
// for it.
void SoundCard::retire() {
    if (!thread_) return;
    emit endCapture(generation_);
    QThread* ending = thread_.get();
    connect(ending, &QThread::finished, this, [this, ending] {
        ending->wait();  // finished comes just before the thread is done
        std::erase_if(retired_, [ending](const auto& t) { return t.get() == ending; });
    });
    retired_.push_back(std::move(thread_));
    capture_ = nullptr;
}

void SoundCard::listMonitors() {
    if (lister_) return;  // the last listing has not ended
    lister_.reset(QThread::create([link = link_] {
        const std::optional<std::vector<PulseSource>> monitors = MonitorSources();
        link->Post([monitors](SoundCard& owner) { owner.monitorsListed(monitors); });
    }));
    lister_->setObjectName(QStringLiteral("Sound sources"));
    lister_->start();
}

void SoundCard::monitorsListed(const std::optional<std::vector<PulseSource>>& monitors) {
    if (lister_) lister_->wait();  // telling this was its last step
    lister_.reset();
    if (monitors) monitors_ = *monitors;
    checkDevices();
}

void SoundCard::checkDevices() {
    const QStringList ids = DeviceIds(monitors_);
    if (ids == known_) return;
    known_ = ids;
    emit devicesChanged();
    if (state_ == State::Waiting && !thread_) {
        tryDevice();
    } else if (thread_ && !FindDevice(listened_, monitors_)) {
        captureFailed(generation_, tr("not connected"));
    } else if (thread_ && !missing_.isEmpty() && FindDevice(missing_, monitors_)) {
        // The device asked for came: it replaces the default that stood in for it.
        retire();
        tryDevice();
    }
}

const QEvent::Type SoundCard::CallEvent::Kind =
    static_cast<QEvent::Type>(QEvent::registerEventType());

bool SoundCard::event(QEvent* event) {
    if (event->type() != CallEvent::Kind) return QObject::event(event);
    static_cast<const CallEvent*>(event)->Run(*this);
    return true;
}

void SoundCard::captureStarted(int generation) {
    if (generation == generation_ && thread_) setState(State::Listening);
}

void SoundCard::captureFailed(int generation, const QString& why) {
    if (generation != generation_ || state_ == State::Off) return;
    retire();
    setState(State::Waiting, why);
    retry_.start();
}

void SoundCard::setState(State state, const QString& why) {
    state_ = state;
    emit stateChanged(state, description_, why);
}

SoundListener* MakeSoundCard(QObject* parent, const SoundListener::Listener& listener) {
    auto* card = new SoundCard(parent);
    // The parent is the listener's context: a card that stops while its parent is being
    // destroyed must not call into what is already gone.
    QObject* const context = parent != nullptr ? parent : card;
    if (listener.heard) QObject::connect(card, &SoundCard::heard, context, listener.heard);
    if (listener.stateChanged)
        QObject::connect(card, &SoundCard::stateChanged, context, listener.stateChanged);
    if (listener.hearingChanged)
        QObject::connect(card, &SoundCard::hearingChanged, context, listener.hearingChanged);
    if (listener.devicesChanged)
        QObject::connect(card, &SoundCard::devicesChanged, context, listener.devicesChanged);
    if (listener.spectrum) QObject::connect(card, &SoundCard::spectrum, context, listener.spectrum);
    return card;
}

}  // namespace kestrin::audio
