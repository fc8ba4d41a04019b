#include "pass/pass.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QSessionManager>
#include <string>
#include <utility>

#include "core/beacon_line.h"
#include "pass/archive_writer.h"
#include "pass/copy_document.h"
#include "pass/copy_model.h"
#include "pass/frame_submission.h"
#include "pass/kept_pass.h"
#include "pass/live_copy.h"
#include "pass/recording_copy.h"
#include "pass/sound_copy.h"
#include "settings/settings.h"

namespace kestrin {

PassSetup PassSetup::ForProgram() {
    PassSetup setup;
    setup.programFolder = QCoreApplication::applicationDirPath();
    setup.passesFolder = DefaultPassesFolder();
    setup.archiveFile = DefaultArchiveFile();
    return setup;
}

Pass::Pass(PassSetup setup, QObject* parent)
    : QObject(parent),
      setup_(std::move(setup)),
      document_(new CopyDocument(this)),
      copy_(new CopyModel(document_, this)),
      live_(new LiveCopy(copy_, setup_.makeFollower, this)),
      sound_(new SoundCopy(copy_, setup_.makeSoundListener, setup_.programFolder, this)),
      recording_(new RecordingCopy(copy_, setup_.makeRecordingDecoder, this)),
      kept_(new KeptPass(copy_, setup_.passesFolder, setup_.runStart, this)),
      submission_(new FrameSubmission(copy_, kept_, setup_.makeFormPoster, this)),
      archive_(new ArchiveWriter(setup_.archiveFile, this)),
      lastKept_(NewestKeptPass(setup_.passesFolder)) {
    // Every change of the text, typed, pasted, undone or received, whoever shows the document.
    connect(document_, &QTextDocument::contentsChanged, copy_, &CopyModel::Decode);
    connect(copy_, &CopyModel::decoded, this, &Pass::decoded);
    // Once this run has text, the pass kept before it is no longer the last one.
    connect(copy_, &CopyModel::decoded, this, [this] {
        if (lastKept_ && !document_->isEmpty()) lastKept_.reset();
    });

    // fldigi and the sound card are two copies of the same signal: one at a time.
    connect(sound_, &SoundCopy::listeningStarted, live_, [this] { live_->SetFollowing(false); });
    connect(live_, &LiveCopy::followingStarted, sound_, [this] { sound_->SetListening(false); });
    // A receiver that starts or stops changes its status text.
    const auto receiverChanged = [this] {
        updateReadoutChoice();
        emit statusChanged();
    };
    connect(live_, &LiveCopy::statusTextChanged, this, receiverChanged);
    connect(sound_, &SoundCopy::statusTextChanged, this, receiverChanged);

    connect(copy_, &CopyModel::decoded, kept_, &KeptPass::Changed);
    connect(copy_, &CopyModel::linesReceived, kept_, &KeptPass::Journal);
    connect(copy_, &CopyModel::replacedWhole, kept_, &KeptPass::StartNewPass);
    connect(kept_, &KeptPass::failed, this, &Pass::report);
    // The program's ends: the event loop quits (File > Exit, the last window closed, a signal),
    // or the desktop session ends and asks programs to save before it stops them.
    if (QCoreApplication* app = QCoreApplication::instance()) {
        connect(app, &QCoreApplication::aboutToQuit, kept_, &KeptPass::KeepNow);
#ifndef QT_NO_SESSIONMANAGER
        if (auto* gui = qobject_cast<QGuiApplication*>(app)) {
            connect(gui, &QGuiApplication::commitDataRequest, kept_,
                    [this](QSessionManager&) { kept_->KeepNow(); });
        }
#endif
    }

    // Every received frame into the history, in the kept pass it came in. No archive yet: the
    // passes kept before it existed go in first.
    const bool firstArchive = archive_->enabled() && !QFileInfo::exists(setup_.archiveFile);
    connect(copy_, &CopyModel::linesReceived, archive_,
            [this](const QList<ReceivedLine>& lines) { archive_->Received(lines, keptFolder()); });
    connect(copy_, &CopyModel::replacedWhole, this, [this] { keptFolder_.reset(); });
    connect(archive_, &ArchiveWriter::report, this, &Pass::report);
    if (firstArchive && !setup_.passesFolder.isEmpty())
        archive_->ImportKeptPasses(setup_.passesFolder);

    connect(recording_, &RecordingCopy::report, this, &Pass::report);
    connect(recording_, &RecordingCopy::failed, this, &Pass::failed);

    // Only the beacon's frames heard live go to the satellite team.
    connect(sound_, &SoundCopy::hearingChanged, this,
            [this](const audio::SoundListener::Hearing& hearing) {
                beacon_.Heard(hearing, QDateTime::currentMSecsSinceEpoch());
            });
    connect(copy_, &CopyModel::linesReceived, this, [this](const QList<ReceivedLine>& lines) {
        for (const ReceivedLine& line : lines) {
            if (!line.live || !line.received.isValid() || line.toneHz <= 0) continue;
            // A sure frame says which signal is a beacon; plain text and weak frames do not.
            const LineReading reading = ReadBeaconLine(line.text.toStdString());
            if (reading.IsFrame() && !reading.IsDoubtful())
                beacon_.Frame(line.toneHz, line.received.toMSecsSinceEpoch());
        }
    });
    copy_->SetOtherSignal([this](LinePlace place) { return OtherSignal(place); });
    submission_->SetSendable([this](const ReceivedLine& record) {
        return beacon_.IsBeacon(record.toneHz, record.received.toMSecsSinceEpoch());
    });
    connect(copy_, &CopyModel::decoded, submission_, &FrameSubmission::Changed);
    connect(submission_, &FrameSubmission::statusTextChanged, this, &Pass::statusChanged);
}

Pass::~Pass() = default;

namespace {

archive::Satellite ArchivedSatellite(int number) {
    return number == 2   ? archive::Satellite::Kestrin2
           : number == 3 ? archive::Satellite::Kestrin3
                         : archive::Satellite::Unknown;
}

}  // namespace

void Pass::Configure(const Settings& settings) {
    live_->Configure(settings.fldigiAddress);
    // With both keys the sound card is listened to: listening turns following off.
    sound_->Configure(settings.soundDevice);
    SidsKeys keys = settings.sids;
    keys.satellite = satellite_ != 0 ? std::to_string(satellite_) : std::string();
    submission_->Configure(keys);
    archive_->SetSatellite(ArchivedSatellite(satellite_));
}

void Pass::SetSatellite(int number) {
    if (number != 2 && number != 3) number = 0;
    if (number == satellite_) return;
    satellite_ = number;
    kept_->SetSatellite(number);
    submission_->SetSatellite(number != 0 ? std::to_string(number) : std::string());
    archive_->SetSatellite(ArchivedSatellite(number));
    emit satelliteChanged(number);
    emit statusChanged();
}

bool Pass::OpenKeptCopy(const QString& path, QString& error) {
    const std::optional<QList<ReceivedLine>> lines = ReadKeptCopy(path, error);
    if (!lines) return false;
    copy_->ReplaceText(*lines);
    archive_->Opened(*lines, QFileInfo(path).absolutePath());
    // After the replacement, so that the satellite is kept with the opened copy's new pass.
    if (const int satellite = ReadKeptSatellite(path); satellite != 0) SetSatellite(satellite);
    return true;
}

// The receiver switched from ends first: what it held is in the text before the other one's
// first character.
void Pass::SetFollowing(bool on) {
    if (on) sound_->SetListening(false);
    live_->SetFollowing(on);
}

void Pass::SetListening(bool on) {
    if (on) live_->SetFollowing(false);
    sound_->SetListening(on);
}

bool Pass::receiving() const {
    return live_->following() || sound_->listening();
}

void Pass::SetNewestWhileReceiving(bool wanted) {
    newestWanted_ = wanted;
    updateReadoutChoice();
}

// The newest frames while fldigi or the sound card runs, when the operator wants them; the
// first frames otherwise, and at once when the receiver stops.
void Pass::updateReadoutChoice() {
    copy_->SetNewestWhileReceiving(newestWanted_ && receiving());
}

QStringList Pass::StatusParts(LinePlace caret) const {
    return {copy_->StatusText(caret), live_->statusText(), sound_->statusText(),
            SatelliteName(satellite_), submission_->statusText()};
}

// Asked once per kept pass: the folder is made with the pass's first received line.
QString Pass::keptFolder() {
    if (!keptFolder_) {
        QString error;
        keptFolder_ = kept_->RunFolder(error).value_or(QString());
    }
    return *keptFolder_;
}

void Pass::PickBeacon(double toneHz) {
    beacon_.Pick(toneHz);
    // The picked signal's frames not sent yet go now; the marks follow the new choice.
    submission_->Changed();
    copy_->OtherSignalChanged();
    emit statusChanged();
}

bool Pass::OtherSignal(LinePlace place) const {
    const ReceivedLine record = copy_->Record(place);
    return record.live && record.received.isValid() &&
           !beacon_.IsBeacon(record.toneHz, record.received.toMSecsSinceEpoch());
}

void Pass::KeepNow() {
    kept_->KeepNow();
}

}  // namespace kestrin
