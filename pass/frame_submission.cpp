/*
 * Sends each frame line of the copy to every configured telemetry server as a form post, keeping
 * one queue file per server on disk that is written before each post. Configure checks the keys,
 * builds one Server per URL with its own retry timer, takes the passes folder's lock and loads the
 * queues earlier runs left. Changed starts the gather timer, whose timeout runs QueueNewFrames;
 * that collects the live frames some server lacks and hands them to queue, which appends them to
 * the files and waiting lists and pumps. pump posts a server's first waiting frame, and answered
 * marks it sent or refused, or starts the retry timer, then pumps again; each step ends in
 * updateStatus.
 */
#include "pass/frame_submission.h"

#include <QDir>
#include <QLockFile>
#include <QUrl>
#include <algorithm>

#include "core/callsigns.h"
#include "pass/copy_model.h"
#include "pass/kept_pass.h"

namespace kestrin {
namespace {

// Decodes the bytes as UTF-8 with their explicit length, so the whole string is taken and none of
// it is dropped.
QString FromStd(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

std::string Std(const QString& text) {
    return text.toStdString();
}

// What a server says with a refusal, short enough for the status line.
QString Reason(int status, const QByteArray& body) {
    // simplified collapses runs of whitespace, newlines included, to single spaces, so a
    // multi-line body fits the one status line.
    QString text = QString::fromUtf8(body).simplified();
    constexpr qsizetype Longest = 160;
    // For example, a 500-character body keeps its first 160 characters followed by an ellipsis.
    if (text.size() > Longest) text = text.left(Longest) + QStringLiteral("…");
    // For example, status 403 with the body "forbidden" gives "403 forbidden", and an empty body
    // gives just "403".
    return QString::number(status) + (text.isEmpty() ? QString() : QLatin1Char(' ') + text);
}

// Why a server did not take a frame, for the status line.
QString Trouble(const QString& server, const live::FormPoster::Answer& answer) {
    // The checks run in order: a refused certificate, then a cut-off message, then the status; a
    // status of 0 falls through to "does not answer".
    if (answer.certificateRefused)
        return FrameSubmission::tr("%1's certificate is not trusted").arg(server);
    if (!answer.cutOff.isEmpty()) return FrameSubmission::tr("%1: %2").arg(server, answer.cutOff);
    // For 3xx the redirect target is named when the answer carries one, and the post is not
    // repeated there.
    if (answer.status >= 300 && answer.status < 400) {
        return answer.redirect.isEmpty()
                   ? FrameSubmission::tr("%1 answers %2, a redirect, which is not followed")
                         .arg(server)
                         .arg(answer.status)
                   : FrameSubmission::tr("%1 answers %2, a redirect to %3, which is not followed")
                         .arg(server)
                         .arg(answer.status)
                         .arg(answer.redirect);
    }
    // Any other non-zero status, such as 503, reads as "server answers 503".
    if (answer.status != 0)
        return FrameSubmission::tr("%1 answers %2").arg(server).arg(answer.status);
    return FrameSubmission::tr("%1 does not answer").arg(server);
}

}  // namespace

// gather_ is single-shot, so a burst of Changed calls runs QueueNewFrames only once after the
// interval; lockRetry_ repeats until takeUpQueues succeeds.
FrameSubmission::FrameSubmission(const CopyModel* copy, KeptPass* kept,
                                 live::MakeFormPoster makePoster, QObject* parent)
    : QObject(parent), copy_(copy), kept_(kept), makePoster_(makePoster) {
    setObjectName(QStringLiteral("FrameSubmission"));
    gather_.setSingleShot(true);
    gather_.setInterval(timing_.gather);
    connect(&gather_, &QTimer::timeout, this, &FrameSubmission::QueueNewFrames);
    lockRetry_.setInterval(timing_.lockRetry);
    // Once the lock is finally taken, the earlier queues are loaded and each server is pumped,
    // because pump returned early while lockedOut_ was set.
    connect(&lockRetry_, &QTimer::timeout, this, [this] {
        if (!takeUpQueues()) return;
        loadEarlierQueues();
        for (const auto& server : servers_) pump(*server);
        updateStatus();
    });
}

FrameSubmission::~FrameSubmission() {
    // Before the servers go: a request cut off by the end stays in its queue file for the next
    // run, and its answer must find no one.
    delete poster_;
}

// The module stays loaded: the poster's code is in it.
void FrameSubmission::ensurePoster() {
    // The poster is made only on the first call, as a child of this object; later Configure calls
    // reuse it.
    if (!poster_) poster_ = makePoster_(this);
}

// timeLimit, firstRetry and longestRetry are read from timing_ at each post and each failure, so
// the new values apply from the next one.
void FrameSubmission::setTiming(const SubmissionTiming& timing) {
    timing_ = timing;
    gather_.setInterval(timing.gather);
    lockRetry_.setInterval(timing.lockRetry);
}

// Each Server is rebuilt, so its waiting list and known set start empty; they are refilled from
// the queue files only when the lock is held.
void FrameSubmission::Configure(const SidsKeys& keys) {
    keys_ = keys;
    check();
    servers_.clear();
    if (setup_) {
        ensurePoster();
        for (const std::string& url : setup_->urls) {
            auto server = std::make_unique<Server>();
            server->url = FromStd(url);
            server->retry.setSingleShot(true);
            Server* raw = server.get();
            connect(&server->retry, &QTimer::timeout, this, [this, raw] { pump(*raw); });
            servers_.push_back(std::move(server));
        }
        // When the lock is not taken, the earlier queues are loaded later by the lockRetry_
        // handler.
        if (takeUpQueues()) loadEarlierQueues();
    }
    // SetSending turns sending on only when check produced a setup.
    SetSending(setup_.has_value());
    updateStatus();
}

void FrameSubmission::SetSatellite(const std::string& satellite) {
    // The same satellite returns at once, so the keys are not checked again and nothing is
    // requeued.
    if (keys_.satellite == satellite) return;
    keys_.satellite = satellite;
    // The servers were set up already: they keep their queues and any request under way, which
    // a new set-up would cut off.
    if (servers_.empty()) {
        // With no servers yet, for example because the keys failed the check while no satellite
        // was chosen, a full Configure builds them now.
        Configure(keys_);
        return;
    }
    const bool wasSetUp = setup_.has_value();
    check();
    // Choosing or clearing the satellite can make the setup appear or vanish; SetSending is called
    // only on such a change, so an operator's on/off choice otherwise stands.
    if (setup_.has_value() != wasSetUp) SetSending(setup_.has_value());
    // Frames queued from here on go under the new setup's NORAD number.
    QueueNewFrames();
    updateStatus();
}

void FrameSubmission::check() {
    std::optional<SidsKeyProblem> problem;
    // problem_ is rebuilt on every check, so a message from an earlier failure does not linger
    // once the keys pass.
    setup_ = CheckSidsKeys(keys_, problem);
    problem_.clear();
    // The satellite not being chosen gets its own message pointing at the menu; any other problem
    // names its key, fault and remedy.
    if (problem && problem->key == "SATELLITE" && problem->fault == "is not chosen") {
        // Not conf.ini's fault: the operator says which satellite the pass is from.
        problem_ =
            tr("Nothing is sent: choose the satellite in the box's menu (Satellite); two "
               "NORAD numbers are set");
    } else if (problem) {
        problem_ =
            tr("conf.ini: %1 %2; write %1 = %3")
                .arg(FromStd(problem->key), FromStd(problem->fault), FromStd(problem->remedy));
    }
}

SidsStation FrameSubmission::stationFor(const QueuedFrame& frame) const {
    // setup_ must hold a value here. The set-up station is copied and only its NORAD number is
    // replaced by the frame's own, so a frame keeps the number it was queued under.
    SidsStation station = setup_->station;
    if (!frame.norad.isEmpty()) station.norad = Std(frame.norad);
    return station;
}

// Whether this window sends: it does while it holds the passes folder's lock. Another program
// holding it is said in the status line, and asked again now and then; meanwhile this window
// still queues its own frames, which whoever sends next takes up.
bool FrameSubmission::takeUpQueues() {
    // Once the lock is held, this returns true without touching the file again.
    if (lock_ && lock_->isLocked()) return true;
    const QString passes = kept_->passesFolder();
    // Without a passes folder there is no shared queue to guard, so sending goes ahead with no
    // lock.
    if (passes.isEmpty()) return true;
    if (!lock_) {
        // mkpath makes sure the folder exists before the lock file is created inside it.
        QDir().mkpath(passes);
        lock_ = std::make_unique<QLockFile>(QDir(passes).filePath(QStringLiteral("sids.lock")));
        // Only a holder that has died leaves a stale lock; one that runs for days holds it.
        lock_->setStaleLockTime(0);
    }
    // tryLock(0) returns at once instead of waiting; on success the lock-out message is cleared
    // and the retries stop.
    if (lock_->tryLock(0)) {
        lockedOut_.clear();
        lockRetry_.stop();
        return true;
    }
    // LockFailedError means another process holds the lock; any other error gets the message
    // naming the lock file.
    lockedOut_ = lock_->error() == QLockFile::LockFailedError
                     ? tr("another window sends the frames of %1; this one sends none")
                           .arg(QDir::toNativeSeparators(passes))
                     : tr("frames are not sent: %1 cannot be locked")
                           .arg(QDir::toNativeSeparators(lock_->fileName()));
    // The retry timer is started only when it is not already running, so each failed call does not
    // restart its interval.
    if (!lockRetry_.isActive()) lockRetry_.start();
    return false;
}

// Frames an earlier run queued and no server took are sent from their own run's file, so that
// its lines say what became of them.
void FrameSubmission::loadEarlierQueues() {
    // The skipped count is reset because every load counts the lines of all the files again.
    skippedLines_ = 0;
    const QDir passes(kept_->passesFolder());
    if (kept_->passesFolder().isEmpty() || !passes.exists()) return;
    // Each subfolder of the passes folder is one run; the runs and their queue files are read in
    // name order.
    for (const QString& run : passes.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
        const QDir folder(passes.filePath(run));
        // A link is no queue file of ours: its lines would be believed, and marks written
        // through it would land outside the folder.
        for (const QString& name : folder.entryList({QStringLiteral("sids-*.queue")},
                                                    QDir::Files | QDir::NoSymLinks, QDir::Name)) {
            const QueueFile queue = ReadQueueFile(folder.filePath(name));
            skippedLines_ += queue.skipped;
            // The URLs are compared only after both the file's URL and the server's URL go through
            // NormalisedUrl.
            const std::string queueUrl = NormalisedUrl(Std(queue.url));
            for (const auto& server : servers_) {
                // A queue file with no URL matches no server, so its frames are never sent.
                if (queue.url.isEmpty() || NormalisedUrl(Std(server->url)) != queueUrl) continue;
                for (QueuedFrame frame : queue.waiting) {
                    // A frame already known, whether from a file read earlier or queued in this
                    // run, is not added to the waiting list a second time.
                    if (server->known.contains(frame.key())) continue;
                    // Queued by a version that kept no number: it goes under the one set up
                    // now, and its marks say so.
                    if (frame.norad.isEmpty() && setup_)
                        frame.norad = FromStd(setup_->station.norad);
                    server->waiting.append(frame);
                }
                // The file's known keys, sent ones included, are added so that forEachUnsent never
                // queues those frames again.
                server->known.unite(queue.known);
            }
        }
    }
}

void FrameSubmission::SetSendable(std::function<bool(const ReceivedLine& record)> sendable) {
    sendable_ = std::move(sendable);
    // Changed makes the copy be looked through again under the new filter.
    Changed();
}

void FrameSubmission::Changed() {
    // The timer is started only when idle, so further changes do not push the pass back: the first
    // change fixes when it runs.
    if (sending_ && !gather_.isActive()) gather_.start();
}

void FrameSubmission::SetSending(bool on) {
    // Sending cannot be switched on without a setup, whatever the caller asks.
    on = on && setup_.has_value();
    if (sending_ == on) return;
    sending_ = on;
    emit sendingChanged(on);
    // Switching on queues at once the frames that arrived while sending was off.
    if (on) QueueNewFrames();
    updateStatus();
}

template <typename Take>
void FrameSubmission::forEachUnsent(Take&& take) const {
    copy_->readings().ForEachFrame([&](LinePlace place, std::size_t, const LineReading& reading) {
        // Frames read with doubt are never offered.
        if (reading.IsDoubtful()) return;
        const ReceivedLine record = copy_->Record(place);
        if (!record.received.isValid()) return;                      // typed or pasted: never sent
        if (record.live && sendable_ && !sendable_(record)) return;  // another signal's
        // The third field, the NORAD number, is left empty so that queue fills in the number set
        // up at that moment.
        const QueuedFrame frame{ReceivedUtcText(record.received),
                                FromStd(NormalisedFrame(reading.frame)), QString()};
        // A frame is offered when at least one server lacks its key; queue then skips the servers
        // that have it.
        if (std::any_of(servers_.begin(), servers_.end(),
                        [&](const auto& server) { return !server->known.contains(frame.key()); }))
            take(frame, record);
    });
}

// Only what this station hears now goes by itself.
void FrameSubmission::QueueNewFrames() {
    // The pending gather is stopped because this call does its work now.
    gather_.stop();
    if (!sending_ || !setup_) return;
    QList<QueuedFrame> live;
    // Frames that were not heard live are only counted for the status line; they wait for Send.
    int held = 0;
    forEachUnsent([&](const QueuedFrame& frame, const ReceivedLine& record) {
        if (record.live) {
            live.append(frame);
        } else {
            ++held;
        }
    });
    heldBack_ = held;
    queue(live);
}

QList<FrameSubmission::HeldFrame> FrameSubmission::HeldBack() const {
    QList<HeldFrame> frames;
    forEachUnsent([&](const QueuedFrame& frame, const ReceivedLine& record) {
        if (!record.live) frames.append({frame, record.received, record.origin});
    });
    return frames;
}

void FrameSubmission::Send(const QList<HeldFrame>& frames) {
    if (!setup_) return;
    QList<QueuedFrame> queued;
    for (const HeldFrame& held : frames) queued.append(held.frame);
    queue(queued);
    // This is recounted after queueing, so it drops only by the frames every server now has.
    heldBack_ = static_cast<int>(HeldBack().size());
    updateStatus();
}

void FrameSubmission::queue(const QList<QueuedFrame>& frames) {
    if (!setup_) return;
    QString runFolder;
    QString failure;
    for (const QueuedFrame& frame : frames) {
        for (const auto& server : servers_) {
            // After a failure both loops stop adding frames, but the servers are still pumped and
            // the failure is reported.
            if (!failure.isEmpty()) break;
            if (server->known.contains(frame.key())) continue;
            // The run folder is asked for only when some frame needs queueing, so no folder is
            // made for nothing.
            if (runFolder.isEmpty()) {
                QString error;
                const std::optional<QString> folder = kept_->RunFolder(error);
                if (!folder) {
                    failure = error;
                    break;
                }
                runFolder = *folder;
            }
            QueuedFrame queued = frame;
            // The number the frame goes under is fixed now, whatever satellite is chosen later.
            if (queued.norad.isEmpty()) queued.norad = FromStd(setup_->station.norad);
            // Each server gets one queue file in the run folder, named from its URL.
            queued.file = QDir(runFolder).filePath(QueueFileName(server->url));
            // On disk first: a frame is sent only once nothing can lose it.
            if (const std::optional<QString> error =
                    AppendQueueLine(queued.file, server->url, QStringLiteral("queued"), queued)) {
                failure = QDir::toNativeSeparators(queued.file) + QStringLiteral(": ") + *error;
                break;
            }
            // The key is added only after the line is on disk, so a failed write leaves the frame
            // offered again next time.
            server->known.insert(frame.key());
            server->waiting.append(queued);
        }
    }
    // The failure message is reset on every call, so a later successful queueing clears it.
    queueFailure_ = failure.isEmpty()
                        ? QString()
                        : tr("Frames cannot be queued for the satellite team in %1").arg(failure);
    for (const auto& server : servers_) pump(*server);
    updateStatus();
}

void FrameSubmission::pump(Server& server) {
    // One request per server at a time, guarded by busy; no post while sending is off, the lock is
    // held elsewhere, or a retry pause runs.
    if (!sending_ || !setup_ || !lockedOut_.isEmpty() || server.busy || server.waiting.isEmpty() ||
        server.retry.isActive())
        return;
    // The first waiting frame stays in the list until answered removes it through mark.
    const QueuedFrame& frame = server.waiting.first();
    const std::string body =
        FormEncode(SidsForm(stationFor(frame), Std(frame.timestamp), Std(frame.frame)));
    server.busy = true;
    // Servers live in unique_ptrs, so this address stays valid when servers_ grows.
    Server* target = &server;
    poster_->post(
        server.url, QByteArray(body.data(), static_cast<qsizetype>(body.size())), timing_.timeLimit,
        [this, target](const live::FormPoster::Answer& answer) { answered(*target, answer); });
}

void FrameSubmission::answered(Server& server, const live::FormPoster::Answer& answer) {
    server.busy = false;
    const int status = answer.status;
    // An answer cut off is no answer, whatever its status line said: the server may never have
    // taken the frame.
    const bool taken = status >= 200 && status < 300 && answer.cutOff.isEmpty();
    // Only a 2xx answer received whole counts as sent; it resets the failure count and clears the
    // trouble message.
    if (taken) {
        mark(server, QStringLiteral("sent"));
        ++server.sent;
        server.failures = 0;
        server.trouble.clear();
    } else if (status >= 400 && status < 500 && answer.cutOff.isEmpty()) {
        // The server will never take this frame: asking again would only repeat the refusal.
        const QString reason = Reason(status, answer.body);
        server.refused =
            tr("%1 refused %2 (%3)").arg(serverName(server), server.waiting.first().frame, reason);
        mark(server, QStringLiteral("refused"), reason);
        server.failures = 0;
        server.trouble.clear();
    } else {
        ++server.failures;
        server.trouble = Trouble(serverName(server), answer);
        server.retry.start(RetryDelay(server.failures, timing_.firstRetry, timing_.longestRetry));
    }
    updateStatus();
    // After success or refusal this sends the next frame; after a failure pump returns because the
    // retry timer is running.
    pump(server);
}

void FrameSubmission::mark(Server& server, const QString& state, const QString& reason) {
    // The frame leaves the waiting list before the line is written, so a failed write does not
    // stall the queue.
    const QueuedFrame frame = server.waiting.takeFirst();
    if (const std::optional<QString> error =
            AppendQueueLine(frame.file, server.url, state, frame, reason)) {
        // Not lost: at worst the next run sends it once more.
        queueFailure_ = tr("Frames cannot be marked sent in %1: %2")
                            .arg(QDir::toNativeSeparators(frame.file), *error);
    }
}

QString FrameSubmission::serverName(const Server& server) const {
    // A single server is simply "server"; with several, each is named by the host of its URL.
    return servers_.size() == 1 ? tr("server") : QUrl(server.url).host();
}

void FrameSubmission::updateStatus() {
    // The parts keep a fixed order: conf.ini problem, queue failure, lock-out, skipped lines,
    // counts, held back, refusals.
    QStringList parts{problem_, queueFailure_, lockedOut_};
    if (skippedLines_ > 0) {
        parts << (skippedLines_ == 1
                      ? tr("1 line of the queue files skipped: cut short or not a frame")
                      : tr("%1 lines of the queue files skipped: cut short or not a frame")
                            .arg(skippedLines_));
    }
    int sent = 0;
    int waiting = 0;
    QString trouble;
    QStringList refused;
    for (const auto& server : servers_) {
        sent += server->sent;
        waiting += static_cast<int>(server->waiting.size());
        // Only the first server's trouble is shown.
        if (trouble.isEmpty()) trouble = server->trouble;
        if (!server->refused.isEmpty()) refused << server->refused;
    }
    if (sent > 0) parts << tr("%1 sent").arg(sent);
    if (waiting > 0) {
        // While sending is off, that reason replaces any server's trouble.
        if (!sending_) trouble = tr("sending is off");
        parts << (trouble.isEmpty() ? tr("%1 waiting").arg(waiting)
                                    : tr("%1 waiting (%2)").arg(waiting).arg(trouble));
    }
    if (heldBack_ > 0) parts << tr("%1 not heard live, held back").arg(heldBack_);
    parts << refused;
    // Empty parts are dropped so the join leaves no stray separators.
    parts.removeAll(QString());
    // queuesChanged fires on every call, while statusTextChanged fires only when the text differs.
    emit queuesChanged();
    const QString status = parts.join(QStringLiteral(" · "));
    if (status == status_) return;
    status_ = status;
    emit statusTextChanged();
}

QString FrameSubmission::QueuedForms() const {
    QStringList lines;
    for (const auto& server : servers_) {
        if (server->waiting.isEmpty()) continue;
        // Lists the method and URL for each server that has frames waiting, then one indented line
        // of name=value fields per frame.
        lines << QStringLiteral("POST %1").arg(server->url);
        for (const QueuedFrame& frame : server->waiting) {
            QStringList fields;
            for (const auto& [name, value] :
                 SidsForm(stationFor(frame), Std(frame.timestamp), Std(frame.frame)))
                fields << FromStd(name) + QLatin1Char('=') + FromStd(value);
            lines << QStringLiteral("  ") + fields.join(QStringLiteral("  "));
        }
    }
    if (lines.isEmpty()) return tr("No frames are waiting to be sent.");
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

QString FrameSubmission::HeldBackSummary(const QList<HeldFrame>& frames,
                                         const QDateTime& /*now*/) const {
    if (frames.isEmpty())
        return tr("No frames of a recording or a kept copy are waiting to be sent.");
    QStringList origins;
    // Both bounds start at the first frame's time and widen over all the frames, for example to
    // 10:02 through 10:47.
    QDateTime first = frames.first().received;
    QDateTime last = first;
    for (const HeldFrame& held : frames) {
        if (!origins.contains(held.origin)) origins << held.origin;
        first = std::min(first, held.received);
        last = std::max(last, held.received);
    }
    QStringList urls;
    for (const auto& server : servers_) urls << server->url;
    QString satellite = setup_ ? tr("NORAD %1").arg(FromStd(setup_->station.norad)) : QString();
    if (!keys_.satellite.empty())
        satellite = QStringLiteral("Kestrin-%1, ").arg(FromStd(keys_.satellite)) + satellite;
    return tr("Satellite: %1\n%2 frames, received from %3 to %4 (UTC)\nFrom: %5\nTo: %6")
        .arg(satellite)
        .arg(frames.size())
        .arg(ReceivedUtcText(first), ReceivedUtcText(last), origins.join(QStringLiteral(", ")),
             urls.join(QStringLiteral(", ")));
}

QStringList FrameSubmission::HeldBackWarnings(const QList<HeldFrame>& frames,
                                              const QDateTime& now) const {
    QStringList warnings;
    QDateTime first;
    QStringList origins;
    for (const HeldFrame& held : frames) {
        if (!first.isValid() || held.received < first) first = held.received;
        if (!origins.contains(held.origin)) origins << held.origin;
    }
    // Only the earliest frame is tested: one received more than 24 hours before now triggers the
    // warning.
    if (first.isValid() && first < now.addDays(-1)) {
        warnings << tr("These frames were received more than a day ago (the first at %1): the "
                       "team will count them as heard by your station then.")
                        .arg(ReceivedUtcText(first));
    }
    const std::string own = setup_ ? setup_->station.callsign : std::string();
    for (const QString& origin : origins) {
        // Each distinct origin is checked once for callsigns other than the station's own.
        const std::vector<std::string> others = OtherCallsignsIn(Std(origin), own);
        if (others.empty()) continue;
        QStringList names;
        for (const std::string& callsign : others) names << FromStd(callsign);
        warnings << tr("%1 carries another callsign than yours (%2): %3. Send only frames your "
                       "station received.")
                        .arg(origin, FromStd(own), names.join(QStringLiteral(", ")));
    }
    return warnings;
}

}  // namespace kestrin
