#pragma once
// Frames to the satellite team: every frame line of the copy heard live (fldigi, the sound card)
// that reads as a frame without doubt goes to each telemetry server of conf.ini's SIDS_URL once,
// as a SiDS form post (core/sids.h). Frames of a recording or an opened kept copy were not heard
// by this station now: they are held back until the operator asks, in a dialog that shows them
// first (AskToSend). Each server has a queue on disk in the pass's folder, written before
// a frame is sent (pass/sids_queue.h); frames an earlier run left waiting are taken up at start.
// One request at a time per server, each with a time limit; a server that does not answer or
// answers 5xx is asked again after a growing pause; a 4xx answer ends that frame and its reason
// is shown. All of it runs on the event loop without waiting, so the window never stalls. The
// posts go through a form poster (live/form_poster.h), made once conf.ini sets submission up.

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QTimer>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "core/sids.h"
#include "live/form_poster.h"
#include "pass/sids_queue.h"

class QLockFile;

namespace kestrin {

class CopyModel;
class KeptPass;
struct ReceivedLine;

// How long a request may take and how the pauses between tries grow.
struct SubmissionTiming {
    std::chrono::milliseconds timeLimit{30000};
    std::chrono::milliseconds firstRetry{10000};
    std::chrono::milliseconds longestRetry{600000};
    // After a change of the copy, how soon its new frames are queued: many changes in a row
    // (each character fldigi sends) are looked through once.
    std::chrono::milliseconds gather{250};
    // How often a window that found another one sending from the same folder looks whether
    // that one has ended.
    std::chrono::milliseconds lockRetry{5000};
};

class FrameSubmission : public QObject {
    Q_OBJECT

  public:
    // `makePoster` makes the form poster once conf.ini sets submission up.
    FrameSubmission(const CopyModel* copy, KeptPass* kept, live::MakeFormPoster makePoster,
                    QObject* parent = nullptr);
    ~FrameSubmission() override;

    // conf.ini's keys, once at start-up: submission starts when they set it up (frames earlier
    // runs left waiting are queued again); a key missing or malformed is said in the status
    // text.
    void Configure(const SidsKeys& keys);
    // The satellite of the pass as the operator chose it: "2", "3", or empty (not chosen). Frames
    // queued from now on go under its number; those queued already keep theirs.
    void SetSatellite(const std::string& satellite);
    void setTiming(const SubmissionTiming& timing);

    // The copy changed: its new frames are queued shortly.
    void Changed();
    // Queues the copy's frames that no server has yet, and sends.
    void QueueNewFrames();
    void SetSending(bool on);
    bool sending() const { return sending_; }

    // "12 sent · 3 waiting (server does not answer)", or what is wrong with conf.ini; empty
    // when there is nothing to tell.
    const QString& statusText() const { return status_; }
    // Every queued frame's form fields, server by server, as the dialog shows them.
    QString QueuedForms() const;
    // Which frames heard live are this satellite's: those it refuses are kept in the copy but
    // never sent (another signal's frames). Unset, every one is.
    void SetSendable(std::function<bool(const ReceivedLine& record)> sendable);

    // conf.ini set submission up: there are servers to send to.
    bool setUp() const { return setup_.has_value(); }

    // A frame held back: of a recording or a kept copy, not yet queued for every server.
    struct HeldFrame {
        QueuedFrame frame;
        QDateTime received;
        QString origin;
    };
    QList<HeldFrame> HeldBack() const;
    // What the dialog of AskToSend says before anything goes: the satellite, the frames with
    // their times and where they came from, and warnings (a recording more than a day old, a
    // file name with another station's callsign). `now` is the time the age is measured from.
    QString HeldBackSummary(const QList<HeldFrame>& frames, const QDateTime& now) const;
    QStringList HeldBackWarnings(const QList<HeldFrame>& frames, const QDateTime& now) const;
    // Queues these frames for every server that has not got them, and sends.
    void Send(const QList<HeldFrame>& frames);

  signals:
    void statusTextChanged();
    // Sending was switched on or off.
    void sendingChanged(bool on);
    // The queues may have changed: what QueuedForms says may be new.
    void queuesChanged();

  private:
    struct Server {
        QString url;
        QList<QueuedFrame> waiting;
        QSet<QString> known;  // frames queued by any run, sent or not
        int sent = 0;
        QString trouble;  // why frames wait: "server does not answer"; empty while none
        QString refused;  // the last refusal and its reason
        int failures = 0;
        bool busy = false;
        QTimer retry;
    };

    void check();
    // The catalogue number a queued frame goes under: its own, or, queued by an earlier version
    // that kept none, the one set up now.
    SidsStation stationFor(const QueuedFrame& frame) const;
    bool takeUpQueues();
    void loadEarlierQueues();
    // Each frame line with a time and without doubt that some server has not got: `take` with
    // its form's fields and where it came from.
    template <typename Take>
    void forEachUnsent(Take&& take) const;
    void queue(const QList<QueuedFrame>& frames);
    void pump(Server& server);
    void answered(Server& server, const live::FormPoster::Answer& answer);
    void ensurePoster();
    void mark(Server& server, const QString& state, const QString& reason = {});
    void updateStatus();
    QString serverName(const Server& server) const;

    const CopyModel* copy_;
    KeptPass* kept_;
    std::function<bool(const ReceivedLine& record)> sendable_;
    live::MakeFormPoster makePoster_;
    live::FormPoster* poster_ = nullptr;  // a child of this object, once made
    QTimer gather_;
    SubmissionTiming timing_;
    SidsKeys keys_;
    std::optional<SidsSetup> setup_;
    std::vector<std::unique_ptr<Server>> servers_;
    QString problem_;  // what is wrong with conf.ini, or a queue that cannot be written
    QString queueFailure_;
    // One program at a time sends from a folder's queues: two would each send what earlier runs
    // left waiting. Held from start-up to the end.
    std::unique_ptr<QLockFile> lock_;
    QTimer lockRetry_;
    QString lockedOut_;     // why this window sends nothing; empty while it holds the lock
    int skippedLines_ = 0;  // of the queue files earlier runs left, not taken
    bool sending_ = false;
    int heldBack_ = 0;  // frames of recordings and kept copies not sent
    QString status_;
};

}  // namespace kestrin
