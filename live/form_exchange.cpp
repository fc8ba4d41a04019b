/*
 * Sends one url-encoded form POST over TCP, or TLS for an https URL, and reads the HTTP/1.x answer
 * as a state machine kept in `part_`. The constructor builds the request, starts the deadline and
 * connects; the request is written once the connection (or TLS handshake) is up. Each piece read
 * goes through `take`, which gathers lines for `takeLine` and hands body bytes to `takeBody`,
 * whose `keep` holds the first bytes. Every ending, whether a whole answer, a limit, an error or
 * the deadline, goes through `finish`, which records the answer once, aborts the socket and
 * signals `finished` from the event loop.
 */
#include "live/form_exchange.h"

#include <QSslSocket>
#include <QTcpSocket>
#include <algorithm>

namespace kestrin::live {
namespace {

// Bytes taken from the socket at a time, and all Qt holds ahead of us.
constexpr qint64 ReadPiece = 4096;
// What is kept of the body, for a refusal's reason.
constexpr qint64 KeptBytes = 4096;
// The longest line gathered in `line_` before the exchange is cut off; it holds for status,
// header, chunk-size and trailer lines alike, since all but body bytes pass through the line
// gathering in `take`.
constexpr qint64 LongestLine = 8192;

}  // namespace

FormExchange::FormExchange(const QUrl& url, const QByteArray& form,
                           std::chrono::milliseconds deadline, QObject* parent)
    : QObject(parent) {
    // Any scheme but https, compared without case, gets a plain TCP socket.
    const bool tls = url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0;
    socket_ = tls ? new QSslSocket(this) : new QTcpSocket(this);
    socket_->setReadBufferSize(ReadPiece);
    announce_.setSingleShot(true);
    connect(&announce_, &QTimer::timeout, this, &FormExchange::finished);
    deadline_.setSingleShot(true);
    // With no byte read, the empty reason makes `finish` set status 0, an unanswered post;
    // otherwise the reason carries the limit in seconds, e.g. a 2500 ms deadline reads "2.5 s".
    connect(&deadline_, &QTimer::timeout, this, [this, deadline] {
        // A server that said nothing does not answer; one that began is too slow.
        finish(bytes_ == 0 ? QString()
                           : tr("no whole answer within %1 s")
                                 .arg(static_cast<double>(deadline.count()) / 1000.0));
    });
    deadline_.start(deadline);

    // The default applies only when the URL names no port; `url.port()` below is -1 then, so the
    // Host header carries a port only when the URL gave one.
    const quint16 port = static_cast<quint16>(url.port(tls ? 443 : 80));
    QByteArray path = url.path(QUrl::FullyEncoded).toUtf8();
    if (path.isEmpty()) path = "/";
    if (url.hasQuery()) path += '?' + url.query(QUrl::FullyEncoded).toUtf8();
    QByteArray host = url.host(QUrl::FullyEncoded).toUtf8();
    // An IPv6 literal must be bracketed in the Host header so its colons are not read as a port.
    if (host.contains(':')) host = '[' + host + ']';
    if (url.port() >= 0) host += ':' + QByteArray::number(url.port());
    const QByteArray request = "POST " + path + " HTTP/1.1\r\nHost: " + host +
                               "\r\nUser-Agent: kestrin\r\n"
                               "Content-Type: application/x-www-form-urlencoded\r\n"
                               "Content-Length: " +
                               QByteArray::number(form.size()) + "\r\nConnection: close\r\n\r\n" +
                               form;
    connect(socket_, &QTcpSocket::readyRead, this, &FormExchange::onReadyRead);
    connect(socket_, &QTcpSocket::disconnected, this, &FormExchange::onClosed);
    connect(socket_, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError error) {
        if (error == QAbstractSocket::RemoteHostClosedError) return onClosed();
        finish();
    });
    if (auto* secure = qobject_cast<QSslSocket*>(socket_)) {
        // No cut-off reason is given, so `finish` leaves status 0 and the refusal shows only as
        // `certificateRefused`.
        connect(secure, &QSslSocket::sslErrors, this, [this] {
            answer_.certificateRefused = true;
            finish();
        });
        connect(secure, &QSslSocket::encrypted, this, [this, request] { socket_->write(request); });
        secure->connectToHostEncrypted(url.host(), port);
    } else {
        connect(socket_, &QTcpSocket::connected, this,
                [this, request] { socket_->write(request); });
        socket_->connectToHost(url.host(), port);
    }
}

// Disconnecting before the abort keeps the abort's own signals from reaching `onClosed` or
// `finish`, and the member `announce_` dies with the object, so `finished` is not emitted after
// deletion.
FormExchange::~FormExchange() {
    deadline_.stop();
    socket_->disconnect(this);
    socket_->abort();
}

// `bytes_` counts header bytes too and is checked after each piece is added, so 65536 bytes pass
// and the 65537th ends the exchange before that piece is parsed.
void FormExchange::onReadyRead() {
    char piece[ReadPiece];
    while (!ended_) {
        const qint64 got = socket_->read(piece, sizeof piece);
        if (got <= 0) return;
        bytes_ += got;
        if (bytes_ > FormPoster::AnswerLimit) {
            return finish(tr("an answer longer than %1 KiB").arg(FormPoster::AnswerLimit / 1024));
        }
        if (!take(piece, got)) return;
    }
}

void FormExchange::onClosed() {
    // The unread rest first: a server may close right after its last byte.
    onReadyRead();
    // A body with neither length nor chunks ends with the connection, so only then is a close a
    // whole answer; its status is kept because `part_` is Done.
    if (ended_) return;
    if (part_ == Part::Body && contentLength_ < 0) {
        part_ = Part::Done;
        return finish();
    }
    // Cut off before its end: no answer to trust.
    answer_.status = 0;
    finish();
}

// Body parts take at most what the chunk or Content-Length still owes, e.g. Content-Length 10 with
// 4 read takes 6 bytes of a 20-byte rest and leaves the next 14 for the following state; a
// length-less body takes everything.
bool FormExchange::take(const char* data, qint64 size) {
    qint64 at = 0;
    while (at < size && !ended_) {
        if (part_ == Part::Body || part_ == Part::Chunk) {
            const qint64 used =
                std::min<qint64>(size - at, part_ == Part::Chunk  ? chunkLeft_
                                            : contentLength_ >= 0 ? contentLength_ - bodyRead_
                                                                  : size - at);
            if (!takeBody(data + at, used)) return false;
            at += used;
            continue;
        }
        const char* end = std::find(data + at, data + size, '\n');
        line_.append(data + at, end - (data + at));
        at = end - data;
        if (line_.size() > LongestLine) {
            finish(tr("a header line longer than %1 bytes").arg(LongestLine));
            return false;
        }
        // No line feed in this piece: the partial line stays in `line_` for the next read.
        if (at == size) return true;
        ++at;  // the line feed
        if (line_.endsWith('\r')) line_.chop(1);
        if (!takeLine(std::exchange(line_, {}))) return false;
    }
    return !ended_;
}

// Returns false once `finish` ran, which stops `take` from reading on.
bool FormExchange::takeLine(const QByteArray& line) {
    switch (part_) {
        case Part::StatusLine: {
            const QList<QByteArray> words = line.split(' ');
            bool ok = false;
            const int status = words.size() >= 2 ? words[1].toInt(&ok) : 0;
            if (!line.startsWith("HTTP/1.") || !ok) {
                finish(tr("not an HTTP answer"));
                return false;
            }
            // A 1xx is an interim answer; the real one follows.
            if (status >= 100 && status < 200) {
                part_ = Part::Headers;
                answer_.status = -1;
                return true;
            }
            answer_.status = status;
            part_ = Part::Headers;
            return true;
        }
        case Part::Headers:
            // The blank line ends the headers; chunked wins over Content-Length, and a zero length
            // is a whole answer with no body.
            if (line.isEmpty()) {
                if (answer_.status < 0) {
                    part_ = Part::StatusLine;
                    return true;
                }
                if (chunked_) {
                    part_ = Part::ChunkSize;
                } else if (contentLength_ == 0) {
                    part_ = Part::Done;
                    finish();
                    return false;
                } else {
                    part_ = Part::Body;
                }
                return true;
            }
            // Lines without a colon, or starting with one, are skipped.
            if (const qsizetype colon = line.indexOf(':'); colon > 0) {
                const QByteArray name = line.left(colon).trimmed().toLower();
                const QByteArray value = line.mid(colon + 1).trimmed();
                if (name == "content-length") {
                    bool ok = false;
                    contentLength_ = value.toLongLong(&ok);
                    if (!ok || contentLength_ < 0) {
                        finish(tr("a Content-Length of \"%1\"")
                                   .arg(QString::fromLatin1(value.left(40))));
                        return false;
                    }
                    // A declared length over the limit is refused before any of the body is read.
                    if (contentLength_ > FormPoster::AnswerLimit) {
                        finish(tr("an answer of %1 bytes, longer than %2 KiB")
                                   .arg(contentLength_)
                                   .arg(FormPoster::AnswerLimit / 1024));
                        return false;
                    }
                } else if (name == "transfer-encoding") {
                    // Chunked is recognised anywhere in the value, e.g. "gzip, chunked".
                    chunked_ = value.toLower().contains("chunked");
                } else if (name == "location") {
                    answer_.redirect = QString::fromUtf8(value.left(512));
                }
            }
            return true;
        case Part::ChunkSize: {
            bool ok = false;
            // The hex digits before any extension, e.g. "1a" is a chunk of 26 bytes; size 0 leads
            // to the trailers.
            const QByteArray digits = line.left(line.indexOf(';')).trimmed();
            chunkLeft_ = digits.toLongLong(&ok, 16);
            if (!ok || chunkLeft_ < 0) {
                finish(tr("a damaged chunked answer"));
                return false;
            }
            part_ = chunkLeft_ == 0 ? Part::Trailers : Part::Chunk;
            return true;
        }
        // The line ending after a chunk's data is consumed here, whatever it holds.
        case Part::ChunkEnd:
            part_ = Part::ChunkSize;
            return true;
        case Part::Trailers:
            if (line.isEmpty()) {
                part_ = Part::Done;
                finish();
                return false;
            }
            return true;
        case Part::Body:
        case Part::Chunk:
        case Part::Done:
            break;
    }
    return true;
}

// Every body byte goes to `keep` first; for a fixed length, reaching it ends the exchange as
// whole.
bool FormExchange::takeBody(const char* data, qint64 size) {
    keep(data, size);
    bodyRead_ += size;
    if (part_ == Part::Chunk) {
        chunkLeft_ -= size;
        if (chunkLeft_ == 0) part_ = Part::ChunkEnd;
        return true;
    }
    if (contentLength_ >= 0 && bodyRead_ >= contentLength_) {
        part_ = Part::Done;
        finish();
        return false;
    }
    return true;
}

// Only the first KeptBytes are stored, e.g. with 4000 kept a 200-byte piece adds 96.
void FormExchange::keep(const char* data, qint64 size) {
    if (answer_.body.size() < KeptBytes)
        answer_.body.append(data, std::min(size, KeptBytes - answer_.body.size()));
}

// Runs at most once. An incomplete answer without a reason ends with status 0; with a reason the
// status read so far stays, beside `cutOff`.
void FormExchange::finish(const QString& cutOff) {
    if (ended_) return;
    ended_ = true;
    answer_.cutOff = cutOff;
    // Only a whole answer has a status that counts.
    if (part_ != Part::Done) answer_.status = cutOff.isEmpty() ? 0 : answer_.status;
    if (answer_.status < 0) answer_.status = 0;
    deadline_.stop();
    // Disconnecting before the abort keeps its signals from calling back into this exchange.
    socket_->disconnect(this);
    socket_->abort();
    // From the event loop: a failure may come inside connectToHost(), before anyone listens.
    announce_.start(0);
}

}  // namespace kestrin::live
