#pragma once
// A stand-in telemetry server on 127.0.0.1 that takes SiDS form posts, over plain HTTP or over
// HTTPS with a certificate made for the test. It notes every request and answers each with the
// next of the answers the test lined up (201 once they run out), or holds it unanswered. A
// hostile answer may redirect, never end, or come a byte at a time.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QProcess>
#include <QRegularExpression>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <memory>
#include <optional>

namespace kestrin::ui::test {

struct SidsRequest {
    QByteArray method;
    QByteArray path;
    QByteArray contentType;
    QByteArray body;
};

struct SidsAnswer {
    enum class Pace {
        Whole,    // the answer at once
        Endless,  // a 200 whose body never ends
        Trickle,  // a 200 whose body comes a byte every 50 ms
    };
    SidsAnswer(int status_ = 201, QByteArray body_ = {}, QByteArray location_ = {},
               Pace pace_ = Pace::Whole)
        : status(status_), body(std::move(body_)), location(std::move(location_)), pace(pace_) {}

    int status;
    QByteArray body;
    QByteArray location;  // a Location header, for a redirect
    Pace pace;
};

// A certificate and key for 127.0.0.1, made with openssl; nothing when openssl is missing.
struct TestCertificate {
    QSslCertificate certificate;
    QSslKey key;
    QString certificateFile;

    static std::optional<TestCertificate> Make(const QString& folder) {
        const QString openssl = QStandardPaths::findExecutable(QStringLiteral("openssl"));
        if (openssl.isEmpty()) return std::nullopt;
        const QString cert = QDir(folder).filePath(QStringLiteral("server.pem"));
        const QString key = QDir(folder).filePath(QStringLiteral("server.key"));
        QProcess make;
        make.start(openssl, {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj",
                             "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1", "-keyout",
                             key, "-out", cert});
        if (!make.waitForFinished(60000) || make.exitCode() != 0) return std::nullopt;
        QFile certFile(cert), keyFile(key);
        if (!certFile.open(QIODevice::ReadOnly) || !keyFile.open(QIODevice::ReadOnly))
            return std::nullopt;
        TestCertificate made{QSslCertificate(certFile.readAll()),
                             QSslKey(keyFile.readAll(), QSsl::Rsa), cert};
        if (made.certificate.isNull() || made.key.isNull()) return std::nullopt;
        return made;
    }
};

class StandInSids {
  public:
    QList<SidsAnswer> answers;  // for the next requests, in order
    bool silent = false;        // reads requests, never answers
    QList<SidsRequest> requests;

    // Plain HTTP; with a certificate, HTTPS.
    explicit StandInSids(const std::optional<TestCertificate>& tls = std::nullopt) {
        if (tls) {
            auto server = std::make_unique<QSslServer>();
            QSslConfiguration config = QSslConfiguration::defaultConfiguration();
            config.setLocalCertificate(tls->certificate);
            config.setPrivateKey(tls->key);
            server->setSslConfiguration(config);
            server_ = std::move(server);
        } else {
            server_ = std::make_unique<QTcpServer>();
        }
        QObject::connect(
            server_.get(), &QTcpServer::pendingConnectionAvailable, server_.get(), [this] {
                while (QTcpSocket* socket = server_->nextPendingConnection()) {
                    QObject::connect(socket, &QTcpSocket::readyRead, socket,
                                     [this, socket] { read(socket); });
                    QObject::connect(socket, &QTcpSocket::disconnected, socket, [this, socket] {
                        buffers_.remove(socket);
                        socket->deleteLater();
                    });
                }
            });
        server_->listen(QHostAddress::LocalHost, 0);
        url_ = QStringLiteral("%1://127.0.0.1:%2/api/telemetry/")
                   .arg(tls ? QStringLiteral("https") : QStringLiteral("http"))
                   .arg(server_->serverPort());
    }
    StandInSids(const StandInSids&) = delete;
    StandInSids& operator=(const StandInSids&) = delete;

    const QString& url() const { return url_; }
    QList<QByteArray> bodies() const {
        QList<QByteArray> all;
        for (const SidsRequest& request : requests) all << request.body;
        return all;
    }

  private:
    void read(QTcpSocket* socket) {
        QByteArray& buffer = buffers_[socket];
        buffer += socket->readAll();
        const qsizetype headerEnd = buffer.indexOf("\r\n\r\n");
        if (headerEnd < 0) return;
        const QString head = QString::fromLatin1(buffer.left(headerEnd));
        static const QRegularExpression length(QStringLiteral("content-length:\\s*(\\d+)"),
                                               QRegularExpression::CaseInsensitiveOption);
        static const QRegularExpression type(QStringLiteral("content-type:\\s*([^\\r\\n]*)"),
                                             QRegularExpression::CaseInsensitiveOption);
        const auto lengthMatch = length.match(head);
        const qsizetype bodyLength =
            lengthMatch.hasMatch() ? lengthMatch.captured(1).toLongLong() : 0;
        if (buffer.size() < headerEnd + 4 + bodyLength) return;
        const QList<QByteArray> requestLine = buffer.left(buffer.indexOf("\r\n")).split(' ');
        requests.append({requestLine.value(0), requestLine.value(1),
                         type.match(head).captured(1).toLatin1(),
                         buffer.mid(headerEnd + 4, bodyLength)});
        buffer.clear();
        if (silent) return;
        const SidsAnswer answer = answers.isEmpty() ? SidsAnswer{} : answers.takeFirst();
        const QByteArray location =
            answer.location.isEmpty() ? QByteArray() : "Location: " + answer.location + "\r\n";
        if (answer.pace == SidsAnswer::Pace::Whole) {
            socket->write("HTTP/1.1 " + QByteArray::number(answer.status) +
                          " Answer\r\nContent-Type: text/plain\r\nContent-Length: " +
                          QByteArray::number(answer.body.size()) + "\r\n" + location +
                          "Connection: close\r\n\r\n" + answer.body);
            socket->disconnectFromHost();
            return;
        }
        const bool endless = answer.pace == SidsAnswer::Pace::Endless;
        socket->write(endless ? QByteArray("HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n\r\n")
                              : QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n"));
        // The socket's child: it stops when the client goes.
        auto* more = new QTimer(socket);
        QObject::connect(more, &QTimer::timeout, socket, [socket, endless] {
            if (!endless) {
                socket->write("x");
            } else if (socket->bytesToWrite() < 1024 * 1024) {
                socket->write(QByteArray(64 * 1024, 'x'));
            }
        });
        more->start(endless ? 0 : 50);
    }

    // Declared before the server, so it outlives it: the connections still open when the
    // server goes use their buffers while they close.
    QHash<QTcpSocket*, QByteArray> buffers_;
    std::unique_ptr<QTcpServer> server_;
    QString url_;
};

// The window trusts the test's certificate as it trusts the system's.
inline void TrustCertificate(const TestCertificate& tls) {
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    config.addCaCertificate(tls.certificate);
    QSslConfiguration::setDefaultConfiguration(config);
}

}  // namespace kestrin::ui::test
