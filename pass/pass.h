#pragma once
// The pass: the one object the window and the tests drive.
//
// It holds the copy's document and its readings (CopyModel), the receivers that add to it
// (fldigi followed, LiveCopy; the sound card listened to, SoundCopy; a recording decoded,
// RecordingCopy), the kept pass (KeptPass) and the frames sent to the telemetry servers with
// their queues (FrameSubmission). Its rules live here, not in any view: the document is decoded
// on its own change signal, whoever edited it; only one live receiver runs at a time, fldigi and
// the sound card being two copies of the same signal; the pass is kept when the program ends.
// Views show what it holds and follow its signals; it has no widget.

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>
#include <optional>

#include "audio/recording_decoder.h"
#include "audio/sound_listener.h"
#include "core/paragraph_readings.h"
#include "live/form_poster.h"
#include "live/pane_follower.h"
#include "pass/beacon_choice.h"

namespace kestrin {

class ArchiveWriter;
class CopyDocument;
class CopyModel;
class FrameSubmission;
class KeptPass;
class LiveCopy;
class RecordingCopy;
class SoundCopy;
struct Settings;
enum class EditSource;

// What the pass needs from outside.
struct PassSetup {
    QString programFolder;  // holds conf.ini, whose AUDIO is read again as listening starts
    QString passesFolder;   // where each run's pass is kept; empty: none kept
    QString archiveFile;    // the history archive every received frame goes into; empty: none
    QDateTime runStart = QDateTime::currentDateTimeUtc();  // names this run's kept pass
    // The receivers and the form poster, each made when first needed; tests may stand in.
    live::MakePaneFollower makeFollower = live::MakeFldigiFollower;
    audio::MakeSoundListener makeSoundListener = audio::MakeSoundCard;
    audio::MakeRecordingDecoder makeRecordingDecoder = audio::MakeRecordingDecoding;
    live::MakeFormPoster makeFormPoster = live::MakeQtFormPoster;

    // The running program: its own folder, and the user's data folder for passes.
    static PassSetup ForProgram();
};

class Pass : public QObject {
    Q_OBJECT

  public:
    explicit Pass(PassSetup setup, QObject* parent = nullptr);
    ~Pass() override;

    // The copy's text, which the input box shows and edits.
    CopyDocument* document() const { return document_; }
    CopyModel& copy() const { return *copy_; }
    LiveCopy& fldigi() const { return *live_; }
    SoundCopy& soundCard() const { return *sound_; }
    RecordingCopy& recording() const { return *recording_; }
    KeptPass& kept() const { return *kept_; }
    FrameSubmission& submission() const { return *submission_; }
    ArchiveWriter& archive() const { return *archive_; }
    const PassSetup& setup() const { return setup_; }

    // conf.ini's keys, once at start-up: the fldigi to follow and the sound card to listen to
    // (with both, the sound card is listened to), and the servers to send frames to.
    void Configure(const Settings& settings);

    // The live receivers, one at a time: switching one on switches the other off.
    void SetFollowing(bool on);
    void SetListening(bool on);
    bool receiving() const;
    // Whether the operator wants the readout on the newest frames while a live receiver runs.
    void SetNewestWhileReceiving(bool wanted);

    // The satellite the pass is from, as the operator chose it: 2 (Kestrin-2), 3 (Kestrin-3), or
    // 0 (not chosen). Frames queued from now on go under its catalogue number; it is kept with
    // the pass.
    void SetSatellite(int number);
    int satellite() const { return satellite_; }

    // Replaces the text with a kept copy, and chooses the satellite kept with it, if any. On
    // failure, false and why in `error`.
    bool OpenKeptCopy(const QString& path, QString& error);

    // What the status line says: the caret's line or the summary, then each receiver's word, the
    // satellite chosen and the count of frames sent and waiting; a part with nothing to say is
    // empty.
    QStringList StatusParts(LinePlace caret) const;

    // When the newest pass kept before this run started, until this run has text; otherwise
    // nothing: what a restarted program tells the operator first.
    const std::optional<QDateTime>& lastKeptPass() const { return lastKept_; }
    // The signal whose frames go to the satellite team: the first to form a frame, until the
    // operator picks one by its tone; the pick holds for the pass. The others' frames stay in
    // the copy and are never sent.
    void PickBeacon(double toneHz);
    const BeaconChoice& beacon() const { return beacon_; }
    // Whether the frame on this line is another signal's than the beacon's.
    bool OtherSignal(LinePlace place) const;

    // Keeps the copy now and returns once it is written.
    void KeepNow();

  signals:
    // After every change of the text, once the readings are current.
    void decoded(EditSource source);
    // The satellite of the pass was chosen.
    void satelliteChanged(int number);
    // A receiver's or the submission's status text changed.
    void statusChanged();
    // Something to tell the operator on the status line: a recording added, a pass that could
    // not be kept.
    void report(const QString& text);
    // A recording that could not be decoded, and why, in the operator's words.
    void failed(const QString& text);

  private:
    void updateReadoutChoice();
    QString keptFolder();

    PassSetup setup_;
    CopyDocument* document_;
    CopyModel* copy_;
    LiveCopy* live_;
    SoundCopy* sound_;
    RecordingCopy* recording_;
    KeptPass* kept_;
    FrameSubmission* submission_;
    ArchiveWriter* archive_;
    std::optional<QString> keptFolder_;  // the kept pass folder the received frames are in
    bool newestWanted_ = true;
    int satellite_ = 0;
    std::optional<QDateTime> lastKept_;
    BeaconChoice beacon_;
};

}  // namespace kestrin
