/*
 * Sends one text/xml POST over plain TCP and reads the answer under the sizes and deadline of
 * `HttpLimits`. The constructor writes the request on connection and starts the deadline;
 * `onReadyRead` feeds each piece to `take`, which gathers status and header lines for
 * `takeHeaderLine` and appends the rest as body. The end of the headers decides whether the body
 * is read at all. `finish` records the outcome and reason once, closes the socket and emits
 * `finished` from a zero-time timer; `abort` also stops that timer, so the signal never comes.
 */
#include "live/http_post.h"

#include <QTcpSocket>
#include <algorithm>

namespace kestrin::live {
namespace {

// Bytes taken from the socket at a time: the most a hostile peer gets us to hold beyond a limit.
constexpr qint64 ReadPiece = 4096;

// What the peer wrote, fit for a status line: printable ASCII, short.
QString Shown(QByteArrayView text) {
    // Takes at most 80 bytes, shows any byte outside 0x20..0x7E as '?', and marks a longer text
    // with an ellipsis.
    QString shown;
    for (const char c : text.first(std::min<qsizetype>(text.size(), 80)))
        shown += c >= 0x20 && c < 0x7F ? QChar::fromLatin1(c) : QChar(u'?');
    if (text.size() > 80) shown += QStringLiteral("…");
    return shown;
}

}  // namespace

HttpPost::HttpPost(const QString& host, quint16 port, const QByteArray& path,
                   const QByteArray& body, const HttpLimits& limits, QObject* parent)
    : QObject(parent), socket_(new QTcpSocket(this)), limits_(limits) {
    // Qt reads no further ahead of us than this, also when the event loop is slow to call.
    socket_->setReadBufferSize(ReadPiece);
    announce_.setSingleShot(true);
    connect(&announce_, &QTimer::timeout, this, &HttpPost::finished);
    deadline_.setSingleShot(true);
    connect(&deadline_, &QTimer::timeout, this, [this] {
        // The reason names the limit in milliseconds, e.g. "within 2000 ms".
        finish(Outcome::NoAnswer, tr("no whole answer within %1 ms").arg(limits_.deadline.count()));
    });
    deadline_.start(limits_.deadline);
    // The Host header always carries the port, also the HTTP default.
    const QByteArray request = "POST " + path +
                               " HTTP/1.1\r\n"
                               "Host: " +
                               host.toUtf8() + ':' + QByteArray::number(port) +
                               "\r\n"
                               "User-Agent: kestrin\r\n"
                               "Content-Type: text/xml\r\n"
                               "Content-Length: " +
                               QByteArray::number(body.size()) +
                               "\r\n"
                               "Connection: close\r\n\r\n" +
                               body;
    connect(socket_, &QTcpSocket::connected, this, [this, request] { socket_->write(request); });
    connect(socket_, &QTcpSocket::readyRead, this, &HttpPost::onReadyRead);
    connect(socket_, &QTcpSocket::disconnected, this, &HttpPost::onDisconnected);
    // A peer closing is routed to `onDisconnected`, so a body ended by the close still counts as
    // answered.
    connect(socket_, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError error) {
        if (error == QAbstractSocket::RemoteHostClosedError) return onDisconnected();
        finish(Outcome::NoAnswer, socket_->errorString());
    });
    socket_->connectToHost(host, port);
}

HttpPost::~HttpPost() {
    abort();
}

// Stopping `announce_` drops a `finished` already scheduled by `finish`.
void HttpPost::abort() {
    announce_.stop();
    close();
}

// Disconnecting first keeps the abort's own signals from re-entering this object.
void HttpPost::close() {
    deadline_.stop();
    socket_->disconnect(this);
    socket_->abort();
}

void HttpPost::onReadyRead() {
    char piece[ReadPiece];
    while (outcome_ == Outcome::Pending) {
        const qint64 got = socket_->read(piece, sizeof piece);
        if (got <= 0) return;
        bytesRead_ += got;
        if (!take(piece, got)) return;
    }
}

void HttpPost::onDisconnected() {
    // The unread rest first: a peer may close right after its last byte.
    onReadyRead();
    if (outcome_ != Outcome::Pending) return;
    // Without Content-Length the close marks the end of the body; any other close leaves the
    // answer incomplete.
    if (part_ == Part::Body && contentLength_ < 0) return finish(Outcome::Answered);
    finish(Outcome::NoAnswer, tr("the connection closed before the answer was whole"));
}

// False once the exchange has ended.
bool HttpPost::take(const char* data, qint64 size) {
    qint64 at = 0;
    // Lines are gathered only until the blank line sets `part_` to Body; the rest of the piece is
    // body.
    while (at < size && part_ != Part::Body) {
        const char* end = std::find(data + at, data + size, '\n');
        const qint64 upTo = end - data;
        line_.append(data + at, upTo - at);
        at = upTo;
        // Status line and header lines have separate limits, e.g. 256 and 1024 by default.
        const qint64 lineLimit =
            part_ == Part::StatusLine ? limits_.statusLineBytes : limits_.headerLineBytes;
        if (line_.size() > lineLimit) {
            finish(Outcome::Unreadable,
                   part_ == Part::StatusLine
                       ? tr("a status line longer than %1 bytes").arg(lineLimit)
                       : tr("a header line longer than %1 bytes").arg(lineLimit));
            return false;
        }
        if (at == size) return true;
        ++at;  // the line feed
        if (line_.endsWith('\r')) line_.chop(1);
        const QByteArray line = std::exchange(line_, {});
        if (!takeHeaderLine(line)) return false;
    }
    // With Content-Length, bytes past it are dropped; without, more than `bodyBytes` is a failure,
    // e.g. 16380 held and 10 more arriving appends 4 and then fails.
    if (at < size) {
        const qint64 limit = contentLength_ >= 0 ? contentLength_ : limits_.bodyBytes;
        const qint64 wanted = std::min(size - at, limit - body_.size());
        body_.append(data + at, wanted);
        if (contentLength_ < 0 && size - at > wanted) {
            finish(Outcome::Unreadable,
                   tr("an answer longer than %1 bytes").arg(limits_.bodyBytes));
            return false;
        }
    }
    // Also covers Content-Length 0, which completes as soon as the headers end.
    if (bodyComplete()) {
        finish(Outcome::Answered);
        return false;
    }
    return true;
}

bool HttpPost::takeHeaderLine(const QByteArray& line) {
    if (part_ == Part::StatusLine) {
        const QList<QByteArray> words = line.split(' ');
        bool ok = false;
        status_ = words.size() >= 2 ? words[1].toInt(&ok) : 0;
        if (!line.startsWith("HTTP/1.") || !ok) {
            finish(Outcome::Unreadable, tr("not an HTTP answer (\"%1\")").arg(Shown(line)));
            return false;
        }
        // Everything after the first space, e.g. "404 Not Found".
        statusText_ = Shown(line.mid(line.indexOf(' ') + 1));
        part_ = Part::Headers;
        return true;
    }
    // Two bytes per line for its ending, counted even when only a line feed came; the blank line
    // counts too.
    headerBytes_ += line.size() + 2;
    if (headerBytes_ > limits_.headerBytes) {
        finish(Outcome::Unreadable, tr("headers longer than %1 bytes").arg(limits_.headerBytes));
        return false;
    }
    if (!line.isEmpty()) {
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0) return true;
        const QByteArray name = line.left(colon).trimmed().toLower();
        const QByteArray value = line.mid(colon + 1).trimmed();
        if (name == "content-length") {
            bool ok = false;
            contentLength_ = value.toLongLong(&ok);
            if (!ok || contentLength_ < 0) {
                finish(Outcome::Unreadable, tr("a Content-Length of \"%1\"").arg(Shown(value)));
                return false;
            }
        } else if (name == "transfer-encoding") {
            // Any encoding but identity counts as chunked.
            chunked_ = !value.isEmpty() && value.toLower() != "identity";
        } else if (name == "location") {
            location_ = Shown(value);
        }
        return true;
    }
    // The end of the headers: the answer is read only when it can be used.
    if (status_ >= 300 && status_ < 400) {
        finish(Outcome::Unreadable,
               location_.isEmpty()
                   ? tr("HTTP %1, a redirect, which is not followed").arg(statusText_)
                   : tr("HTTP %1 to %2, a redirect, which is not followed")
                         .arg(statusText_, location_));
        return false;
    }
    if (status_ != 200) {
        finish(Outcome::Unreadable, tr("HTTP %1").arg(statusText_));
        return false;
    }
    if (chunked_) {
        finish(Outcome::Unreadable, tr("a chunked answer, which fldigi never sends"));
        return false;
    }
    if (contentLength_ > limits_.bodyBytes) {
        finish(Outcome::Unreadable, tr("an answer of %1 bytes, more than the %2 one may have")
                                        .arg(contentLength_)
                                        .arg(limits_.bodyBytes));
        return false;
    }
    part_ = Part::Body;
    return true;
}

bool HttpPost::bodyComplete() const {
    return part_ == Part::Body && contentLength_ >= 0 && body_.size() >= contentLength_;
}

// Runs at most once; later calls keep the first outcome and reason.
void HttpPost::finish(Outcome outcome, const QString& reason) {
    if (outcome_ != Outcome::Pending) return;
    outcome_ = outcome;
    reason_ = reason;
    close();
    // From the event loop: a failure may come inside connectToHost(), before anyone listens.
    announce_.start(0);
}

}  // namespace kestrin::live
