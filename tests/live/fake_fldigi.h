#pragma once
// A stand-in for fldigi's XML-RPC interface on 127.0.0.1 with a receive pane the test writes to
// and fldigi's known faults on demand. It also notes every call fldigi itself would not survive
// or that it must never get: another method, get_rx with other parameters or outside the length
// last told.

#include <QByteArray>
#include <QList>
#include <QPointer>
#include <QRegularExpression>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QXmlStreamReader>
#include <chrono>
#include <functional>
#include <memory>

namespace kestrin::live::test {

class FakeFldigi {
  public:
    QByteArray pane;
    QByteArray mode = "CW";  // what modem.get_name answers

    // Faults, as fldigi shows them.
    QList<qint64> staleLengths;  // told by the next get_rx_length calls instead of the pane's
    QByteArray pastTheEnd;       // what get_rx reads past the pane's end (NUL beyond it)
    int unwrittenBytes = 0;      // the next get_rx answer ends in this many NUL bytes
    std::chrono::milliseconds delay{0};
    bool silent = false;     // reads calls, never answers
    bool malformed = false;  // answers with broken XML

    // When set, writes the answer to each call in place of fldigi's: the method, and the
    // answer fldigi would give. A hostile peer writes what it likes here.
    std::function<void(QTcpSocket*, const QString&, const QByteArray&)> answerInstead;

    QStringList methods;     // every method called
    QStringList violations;  // every call that fldigi would not survive or must never get
    int textCalls = 0;

    FakeFldigi() { listen(0); }
    // The connections still open use the buffers while they close.
    ~FakeFldigi() { close(); }
    FakeFldigi(const FakeFldigi&) = delete;
    FakeFldigi& operator=(const FakeFldigi&) = delete;

    bool listen(quint16 port) {
        server_ = std::make_unique<QTcpServer>();
        QObject::connect(server_.get(), &QTcpServer::newConnection, server_.get(), [this] {
            while (QTcpSocket* socket = server_->nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::readyRead, socket,
                                 [this, socket] { read(socket); });
                QObject::connect(socket, &QTcpSocket::disconnected, socket, [this, socket] {
                    buffers_.remove(socket);
                    socket->deleteLater();
                });
            }
        });
        if (!server_->listen(QHostAddress::LocalHost, port)) return false;
        port_ = server_->serverPort();
        return true;
    }

    // fldigi ends: the port and every open connection (children of the server) close.
    void close() {
        server_.reset();
        buffers_.clear();
    }

    quint16 port() const { return port_; }

  private:
    void read(QTcpSocket* socket) {
        QByteArray& buffer = buffers_[socket];
        buffer += socket->readAll();
        for (;;) {
            const qsizetype headerEnd = buffer.indexOf("\r\n\r\n");
            if (headerEnd < 0) return;
            static const QRegularExpression lengthHeader(
                QStringLiteral("content-length:\\s*(\\d+)"),
                QRegularExpression::CaseInsensitiveOption);
            const auto match = lengthHeader.match(QString::fromLatin1(buffer.left(headerEnd)));
            const qsizetype length = match.hasMatch() ? match.captured(1).toLongLong() : 0;
            if (buffer.size() < headerEnd + 4 + length) return;
            const QByteArray body = buffer.mid(headerEnd + 4, length);
            // A cookie sent back would let a peer make every later request as large as it likes.
            if (buffer.left(headerEnd).toLower().contains("\ncookie:"))
                violations << QStringLiteral("sent a cookie");
            buffer.remove(0, headerEnd + 4 + length);
            const Call call = Parse(body);
            methods << call.method;
            if (silent) continue;
            const QByteArray answer = respond(call);
            QPointer<QTcpSocket> target(socket);
            auto send = [this, target, answer, method = call.method] {
                if (!target) return;
                if (answerInstead) return answerInstead(target, method, answer);
                target->write(
                    "HTTP/1.1 200 OK\r\nServer: XMLRPC++ 0.8\r\n"
                    "Content-Type: text/xml\r\nContent-length: " +
                    QByteArray::number(answer.size()) + "\r\n\r\n" + answer);
            };
            if (delay.count() > 0) {
                QTimer::singleShot(delay, socket, send);
            } else {
                send();
            }
        }
    }

    struct Call {
        QString method;
        QStringList types;
        QList<qint64> ints;
    };

    static Call Parse(const QByteArray& body) {
        Call call;
        QXmlStreamReader xml(body);
        while (!xml.atEnd()) {
            if (xml.readNext() != QXmlStreamReader::StartElement) continue;
            if (xml.name() == u"methodName") {
                call.method = xml.readElementText();
            } else if (xml.name() != u"methodCall" && xml.name() != u"params" &&
                       xml.name() != u"param" && xml.name() != u"value") {
                call.types << xml.name().toString();
                call.ints << xml.readElementText().toLongLong();
            }
        }
        return call;
    }

    QByteArray respond(const Call& call) {
        if (malformed) return "<?xml version=\"1.0\"?><methodResponse><params><param><val";
        if (call.method == u"text.get_rx_length") {
            if (!call.types.isEmpty())
                violations << QStringLiteral("get_rx_length with parameters");
            told_ = staleLengths.isEmpty() ? pane.size() : staleLengths.takeFirst();
            return Value("<i4>" + QByteArray::number(told_) + "</i4>");
        }
        if (call.method == u"modem.get_name") {
            if (!call.types.isEmpty()) violations << QStringLiteral("get_name with parameters");
            return Value("<string>" + mode + "</string>");
        }
        if (call.method == u"text.get_rx") {
            ++textCalls;
            if (call.types != QStringList{QStringLiteral("i4"), QStringLiteral("i4")}) {
                violations << QStringLiteral("get_rx with %1").arg(call.types.join(u','));
                return Value("<base64></base64>");
            }
            const qint64 start = call.ints[0];
            const qint64 count = call.ints[1];
            if (start < 0 || count < 0 || start + count > told_)
                violations << QStringLiteral("get_rx(%1, %2) with length %3")
                                  .arg(start)
                                  .arg(count)
                                  .arg(told_);
            QByteArray text;
            for (qint64 i = start; i < start + count; ++i) {
                const qint64 beyond = i - pane.size();
                text += beyond < 0                   ? pane[i]
                        : beyond < pastTheEnd.size() ? pastTheEnd[beyond]
                                                     : '\0';
            }
            for (qsizetype i = std::max<qsizetype>(0, text.size() - unwrittenBytes);
                 i < text.size(); ++i)
                text[i] = '\0';
            unwrittenBytes = 0;
            return Value("<base64>" + text.toBase64() + "</base64>");
        }
        violations << QStringLiteral("called %1").arg(call.method);
        return "<?xml version=\"1.0\"?><methodResponse><fault><value><struct><member><name>"
               "faultCode</name><value><i4>1</i4></value></member><member><name>faultString"
               "</name><value>no such method</value></member></struct></value></fault>"
               "</methodResponse>";
    }

    static QByteArray Value(const QByteArray& value) {
        return "<?xml version=\"1.0\"?>\r\n<methodResponse><params><param>\r\n\t<value>" + value +
               "</value>\r\n</param></params></methodResponse>\r\n";
    }

    std::unique_ptr<QTcpServer> server_;
    quint16 port_ = 0;
    qint64 told_ = 0;
    QHash<QTcpSocket*, QByteArray> buffers_;
};

}  // namespace kestrin::live::test
