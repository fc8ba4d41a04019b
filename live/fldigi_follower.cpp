#include "live/fldigi_follower.h"

#include <QLoggingCategory>
#include <algorithm>
#include <limits>
#include <utility>

namespace kestrin::live {
namespace {

// Enough bytes before the new ones to tell a cleared and refilled pane from the one we read.
constexpr qsizetype TailBytes = 32;
// Bytes read per answer, for measuring; QT_LOGGING_RULES="kestrin.fldigi.debug=true" shows them.
Q_LOGGING_CATEGORY(FollowerLog, "kestrin.fldigi", QtWarningMsg)

// What the peer wrote, fit for a status line: no control characters, short.
QString Shown(const QString& text) {
    QString shown;
    for (const QChar c : text.left(80)) shown += c.isPrint() ? c : QChar(u'?');
    return text.size() > 80 ? shown + QStringLiteral("…") : shown;
}

bool IsBlank(char c) {
    return c == ' ' || c == '\n' || c == '\r';
}

// fldigi wraps its pane by turning the blank before a word into a line break, also in text
// already read: the same pane may hold a line break where a blank was passed on.
bool StartsWithTail(const QByteArray& text, const QByteArray& tail) {
    if (text.size() < tail.size()) return false;
    for (qsizetype i = 0; i < tail.size(); ++i) {
        if (text[i] != tail[i] && !(IsBlank(text[i]) && IsBlank(tail[i]))) return false;
    }
    return true;
}

}  // namespace

FldigiFollower::FldigiFollower(QObject* parent) : QObject(parent) {
    pollTimer_.setSingleShot(true);
    connect(&pollTimer_, &QTimer::timeout, this, &FldigiFollower::poll);
}

FldigiFollower::~FldigiFollower() {
    stop();
}

void FldigiFollower::start(const QString& host, quint16 port) {
    stop();
    host_ = host;
    port_ = port;
    position_ = -1;
    tail_.clear();
    failures_ = 0;
    allowance_ = static_cast<double>(caps_.burstBytes);
    sinceRefill_.start();
    taken_ = 0;
    mostBytesRead_ = 0;
    mode_.clear();
    cycles_ = 0;
    setState(State::Waiting);
    poll();
}

void FldigiFollower::stop() {
    pollTimer_.stop();
    if (post_ != nullptr) {
        HttpPost* post = std::exchange(post_, nullptr);
        post->abort();
        post->deleteLater();
    }
    reason_.clear();
    setState(State::Off);
}

// Not known yet counts as CW: fldigi is followed for its CW.
static bool InCw(const QString& mode) {
    return mode.isEmpty() || mode.startsWith(QLatin1String("CW"), Qt::CaseInsensitive);
}

void FldigiFollower::poll() {
    // Not before the first length is read: following starts with the pane as it stands then.
    if (position_ >= 0 && cycles_++ % CyclesPerModeCheck == 0) {
        // The mode only says whether there is CW to copy: an answer that is no text leaves it
        // unknown, and the length asked next says what is wrong with the peer, if anything.
        call(ModeMethod, {}, QMetaType::UnknownType, [this](const QVariant& mode) {
            // Told only when it matters to the window: into CW or out of it.
            const bool toldCw = InCw(mode_);
            mode_ = mode.typeId() == QMetaType::QString ? mode.toString() : QString();
            if (InCw(mode_) != toldCw) emit stateChanged(state_);
            call(LengthMethod, {}, QMetaType::LongLong,
                 [this](const QVariant& length) { onLength(length.toLongLong()); });
        });
        return;
    }
    call(LengthMethod, {}, QMetaType::LongLong,
         [this](const QVariant& length) { onLength(length.toLongLong()); });
}

void FldigiFollower::call(const char* method, const QVariantList& params, int resultType,
                          AnswerHandler handler) {
    // A receiver of one of our signals may have stopped us.
    if (state_ == State::Off || state_ == State::Stopped) return;
    HttpLimits limits;
    limits.deadline = timing_.requestLimit;
    // base64 of the text asked for, broken into lines, inside the answer's elements.
    limits.bodyBytes = caps_.bytesPerAnswer * 3 / 2 + 1024;
    post_ = new HttpPost(host_, port_, "/RPC2", XmlRpcCall(QString::fromLatin1(method), params),
                         limits, this);
    HttpPost* post = post_;
    connect(post, &HttpPost::finished, this,
            [this, post, resultType, handler = std::move(handler)] {
                post->deleteLater();
                if (post != post_) return;
                post_ = nullptr;
                onAnswer(post, resultType, handler);
            });
}

void FldigiFollower::onAnswer(HttpPost* post, int resultType, const AnswerHandler& handler) {
    mostBytesRead_ = std::max(mostBytesRead_, post->bytesRead());
    qCDebug(FollowerLog, "%lld bytes read", static_cast<long long>(post->bytesRead()));
    if (post->outcome() == HttpPost::Outcome::NoAnswer) return failed(State::NotAnswering);
    if (post->outcome() != HttpPost::Outcome::Answered)
        return failed(State::Unreadable, post->reason());
    const XmlRpcAnswer answer = ReadXmlRpcAnswer(post->body());
    if (answer.kind == XmlRpcAnswer::Kind::Malformed)
        return failed(State::Unreadable, tr("not XML-RPC (%1)").arg(Shown(answer.error)));
    if (answer.kind == XmlRpcAnswer::Kind::Fault)
        return failed(State::Unreadable, tr("a fault (%1)").arg(Shown(answer.error)));
    QVariant value = answer.value;
    // fldigi answers text.get_rx with <base64>; a plain string is taken as its UTF-8.
    if (resultType == QMetaType::QByteArray && value.typeId() == QMetaType::QString)
        value = value.toString().toUtf8();
    if (resultType != QMetaType::UnknownType && value.typeId() != resultType)
        return failed(State::Unreadable, resultType == QMetaType::LongLong
                                             ? tr("a length that is not a number")
                                             : tr("text that is not text"));
    succeeded();
    handler(value);
}

void FldigiFollower::onLength(qint64 length) {
    // get_rx takes ints: a pane beyond their range is no answer fldigi can give.
    if (length < 0 || length > std::numeric_limits<int>::max())
        return failed(State::Unreadable, tr("a length of %1 bytes").arg(length));
    if (position_ < 0) {
        // Following starts with what comes next, not with what the pane held before.
        position_ = length;
        return completed();
    }
    if (length < position_) restartPane();
    if (length == position_) return completed();
    if (!withinCaps(length - position_)) return;

    const qint64 from = position_ - tail_.size();
    const qint64 count = std::min(length - from, caps_.bytesPerAnswer);
    call(TextMethod, {static_cast<int>(from), static_cast<int>(count)}, QMetaType::QByteArray,
         [this, count](const QVariant& text) { onText(text.toByteArray(), count); });
}

// The pane grew by `growth` bytes since the text last passed on: more than CW can have carried
// since is no CW, and following stops before any of it is read.
bool FldigiFollower::withinCaps(qint64 growth) {
    const double seconds = static_cast<double>(sinceRefill_.restart()) / 1000.0;
    allowance_ = std::min(allowance_ + seconds * static_cast<double>(caps_.bytesPerSecond),
                          static_cast<double>(caps_.burstBytes));
    if (taken_ + growth > caps_.totalBytes) {
        stopFollowing(tr("it sent %1 KiB since following started, more than days of CW carry")
                          .arg((taken_ + growth) / 1024));
        return false;
    }
    if (static_cast<double>(growth) > allowance_) {
        stopFollowing(tr("its text grew by %1 bytes at once, more than CW carries (%2 characters "
                         "a second)")
                          .arg(growth)
                          .arg(caps_.bytesPerSecond));
        return false;
    }
    return true;
}

void FldigiFollower::onText(QByteArray text, qint64 asked) {
    if (text.size() > asked)
        return failed(State::Unreadable,
                      tr("%1 bytes of text where %2 were asked for").arg(text.size()).arg(asked));
    // Bytes fldigi has counted but not yet written, or a pane cleared since the length was read.
    if (const qsizetype nul = text.indexOf('\0'); nul >= 0) text.truncate(nul);
    if (text.size() <= tail_.size()) {
        if (!StartsWithTail(tail_, text)) restartPane();
        return completed();
    }
    if (!StartsWithTail(text, tail_)) {
        restartPane();
        return completed(true);
    }
    const QByteArray fresh = text.mid(tail_.size());
    // A clear reaches the pane after get_rx_length has counted the old text; read the length
    // again, so that what was read from a pane being cleared is not passed on.
    call(LengthMethod, {}, QMetaType::LongLong,
         [this, fresh](const QVariant& now) { onRecheck(now.toLongLong(), fresh); });
}

void FldigiFollower::onRecheck(qint64 length, const QByteArray& fresh) {
    if (length < position_ + fresh.size()) return completed(true);
    position_ += fresh.size();
    taken_ += fresh.size();
    allowance_ -= static_cast<double>(fresh.size());
    tail_ = (tail_ + fresh).right(TailBytes);
    emit textReceived(fresh);
    completed(length > position_);
}

void FldigiFollower::restartPane() {
    position_ = 0;
    tail_.clear();
    emit paneRestarted();
}

// An answer that reads is not yet a usable one: only a cycle of requests that ends well is, so
// a peer that answers the length and nothing else is not taken for fldigi.
void FldigiFollower::succeeded() {
    if (failures_ == 0) setState(State::Answering);
}

void FldigiFollower::completed(bool soon) {
    failures_ = 0;
    reason_.clear();
    setState(State::Answering);
    endCycle(soon);
}

// One failed request after good answers is usual when fldigi restarts; only a second one in a
// row, or one before any answer, is reported.
void FldigiFollower::failed(State state, const QString& reason) {
    ++failures_;
    if (state_ == State::Waiting || failures_ >= 2) {
        const bool news = reason != reason_;
        reason_ = reason;
        // A changed reason is news for the status line, also in the same state.
        if (state != state_) {
            setState(state);
        } else if (news) {
            emit stateChanged(state_);
        }
    }
    endCycle();
}

void FldigiFollower::stopFollowing(const QString& reason) {
    pollTimer_.stop();
    reason_ = reason;
    setState(State::Stopped);
}

void FldigiFollower::endCycle(bool soon) {
    if (state_ == State::Off || state_ == State::Stopped) return;
    using std::chrono::milliseconds;
    pollTimer_.start(soon ? milliseconds(0)
                     : state_ == State::NotAnswering || state_ == State::Unreadable
                         ? timing_.pollWhileSilent
                         : timing_.poll);
}

void FldigiFollower::setState(State state) {
    if (state == state_) return;
    state_ = state;
    emit stateChanged(state);
}

PaneFollower* MakeFldigiFollower(QObject* parent, const PaneFollower::Listener& listener) {
    auto* follower = new FldigiFollower(parent);
    // The parent is the listener's context: its children, the follower among them, are deleted
    // after its own members, and a follower that stops then must not call into them.
    QObject* const context = parent != nullptr ? parent : follower;
    if (listener.textReceived)
        QObject::connect(follower, &FldigiFollower::textReceived, context, listener.textReceived);
    if (listener.paneRestarted)
        QObject::connect(follower, &FldigiFollower::paneRestarted, context, listener.paneRestarted);
    if (listener.stateChanged)
        QObject::connect(follower, &FldigiFollower::stateChanged, context, listener.stateChanged);
    return follower;
}

}  // namespace kestrin::live
