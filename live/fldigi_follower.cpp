#include "live/fldigi_follower.h"

#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>
#include <limits>
#include <utility>

namespace kestrin::live {
namespace {

// Enough bytes before the new ones to tell a cleared and refilled pane from the one we read.
constexpr qsizetype TailBytes = 32;
// A pass is a few kilobytes; a larger pane is read in several requests.
constexpr qint64 MaxFetch = qint64{64} * 1024;
// No answer to these calls is near this size; a larger one is not fldigi's.
constexpr qint64 MaxAnswerBytes = qint64{1024} * 1024;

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

FldigiFollower::FldigiFollower(QObject* parent)
    : QObject(parent), network_(new QNetworkAccessManager(this)) {
    // fldigi runs in the shack; a proxy from the environment would only get in the way.
    network_->setProxy(QNetworkProxy::NoProxy);
    pollTimer_.setSingleShot(true);
    connect(&pollTimer_, &QTimer::timeout, this, &FldigiFollower::poll);
}

FldigiFollower::~FldigiFollower() {
    stop();
}

void FldigiFollower::start(const QString& host, quint16 port) {
    stop();
    QUrl url;
    url.setScheme(QStringLiteral("http"));
    url.setHost(host);
    url.setPort(port);
    url.setPath(QStringLiteral("/RPC2"));
    url_ = url.toString();
    position_ = -1;
    tail_.clear();
    failures_ = 0;
    setState(State::Waiting);
    poll();
}

void FldigiFollower::stop() {
    pollTimer_.stop();
    if (reply_ != nullptr) {
        QNetworkReply* reply = std::exchange(reply_, nullptr);
        reply->disconnect(this);
        reply->abort();
        reply->deleteLater();
    }
    setState(State::Off);
}

void FldigiFollower::poll() {
    call(LengthMethod, {}, QMetaType::LongLong,
         [this](const QVariant& length) { onLength(length.toLongLong()); });
}

void FldigiFollower::call(const char* method, const QVariantList& params, int resultType,
                          AnswerHandler handler) {
    // A receiver of one of our signals may have stopped us.
    if (state_ == State::Off) return;
    QNetworkRequest request{QUrl(url_)};
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("text/xml"));
    request.setTransferTimeout(static_cast<int>(timing_.requestLimit.count()));
    reply_ = network_->post(request, XmlRpcCall(QString::fromLatin1(method), params));
    QNetworkReply* reply = reply_;

    // A server that trickles bytes would keep the transfer timeout from firing. The timer goes
    // with the reply.
    auto* limit = new QTimer(reply);
    limit->setSingleShot(true);
    connect(limit, &QTimer::timeout, reply, &QNetworkReply::abort);
    limit->start(timing_.requestLimit);
    connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 received, qint64) {
        if (received > MaxAnswerBytes) reply->abort();
    });
    connect(reply, &QNetworkReply::finished, this,
            [this, reply, resultType, handler = std::move(handler)] {
                reply->deleteLater();
                if (reply != reply_) return;
                reply_ = nullptr;
                if (reply->error() != QNetworkReply::NoError) return failed();
                const XmlRpcAnswer answer = ReadXmlRpcAnswer(reply->readAll());
                QVariant value = answer.value;
                // fldigi answers text.get_rx with <base64>; a plain string is taken as its UTF-8.
                if (resultType == QMetaType::QByteArray && value.typeId() == QMetaType::QString)
                    value = value.toString().toUtf8();
                if (!answer.ok() || value.typeId() != resultType) return failed();
                succeeded();
                handler(value);
            });
}

void FldigiFollower::onLength(qint64 length) {
    // get_rx takes ints: a pane beyond their range is no answer fldigi can give.
    if (length < 0 || length > std::numeric_limits<int>::max()) return failed();
    if (position_ < 0) {
        // Following starts with what comes next, not with what the pane held before.
        position_ = length;
        return endCycle();
    }
    if (length < position_) restartPane();
    if (length == position_) return endCycle();

    const qint64 from = position_ - tail_.size();
    const qint64 count = std::min(length - from, MaxFetch);
    call(TextMethod, {static_cast<int>(from), static_cast<int>(count)}, QMetaType::QByteArray,
         [this](const QVariant& text) { onText(text.toByteArray()); });
}

void FldigiFollower::onText(QByteArray text) {
    // Bytes fldigi has counted but not yet written, or a pane cleared since the length was read.
    if (const qsizetype nul = text.indexOf('\0'); nul >= 0) text.truncate(nul);
    if (text.size() <= tail_.size()) {
        if (!StartsWithTail(tail_, text)) restartPane();
        return endCycle();
    }
    if (!StartsWithTail(text, tail_)) {
        restartPane();
        return endCycle(true);
    }
    const QByteArray fresh = text.mid(tail_.size());
    // A clear reaches the pane after get_rx_length has counted the old text; read the length
    // again, so that what was read from a pane being cleared is not passed on.
    call(LengthMethod, {}, QMetaType::LongLong,
         [this, fresh](const QVariant& now) { onRecheck(now.toLongLong(), fresh); });
}

void FldigiFollower::onRecheck(qint64 length, const QByteArray& fresh) {
    if (length < position_ + fresh.size()) return endCycle(true);
    position_ += fresh.size();
    tail_ = (tail_ + fresh).right(TailBytes);
    emit textReceived(fresh);
    endCycle(length > position_);
}

void FldigiFollower::restartPane() {
    position_ = 0;
    tail_.clear();
    emit paneRestarted();
}

void FldigiFollower::succeeded() {
    failures_ = 0;
    setState(State::Answering);
}

// One failed request after good answers is usual when fldigi restarts (the kept-alive
// connection is gone); only a second one in a row, or one before any answer, is reported.
void FldigiFollower::failed() {
    ++failures_;
    if (state_ == State::Waiting || failures_ >= 2) setState(State::NotAnswering);
    endCycle();
}

void FldigiFollower::endCycle(bool soon) {
    if (state_ == State::Off) return;
    using std::chrono::milliseconds;
    pollTimer_.start(soon                            ? milliseconds(0)
                     : state_ == State::NotAnswering ? timing_.pollWhileSilent
                                                     : timing_.poll);
}

void FldigiFollower::setState(State state) {
    if (state == state_) return;
    state_ = state;
    emit stateChanged(state);
}

}  // namespace kestrin::live
