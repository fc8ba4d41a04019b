#pragma once
// One HTTP POST on a connection of its own, with every size and the time bounded where the bytes
// are read. Whatever answers on the fldigi address may be another program, or a hostile one: a
// general HTTP client would follow its redirects, keep its cookies, and buffer a header or body
// of any length on a thread of its own before anyone could stop it. This one reads on the event
// loop's thread in small pieces and gives up the moment a limit is passed.
//
// Only what fldigi's XML-RPC server sends is read: a status line, header lines, and a body whose
// length Content-Length gives or the end of the connection marks. Chunked bodies, redirects and
// every status but 200 are failures with a reason.

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>
#include <chrono>

class QTcpSocket;

namespace kestrin::live {

struct HttpLimits {
    qint64 statusLineBytes = 256;
    qint64 headerLineBytes = 1024;
    qint64 headerBytes = qint64{8} * 1024;  // every header line together
    qint64 bodyBytes = qint64{16} * 1024;
    std::chrono::milliseconds deadline{2000};  // from the start to the last byte of the body
};

class HttpPost : public QObject {
    Q_OBJECT

  public:
    enum class Outcome {
        Pending,
        Answered,    // status 200 and a whole body within the limits
        NoAnswer,    // refused, closed early or not finished within the deadline
        Unreadable,  // an answer, but not one to read: `reason` says why
    };

    // Starts at once; `finished` follows from the event loop, exactly once unless aborted or
    // deleted first.
    HttpPost(const QString& host, quint16 port, const QByteArray& path, const QByteArray& body,
             const HttpLimits& limits, QObject* parent = nullptr);
    ~HttpPost() override;

    // Ends the exchange without `finished`.
    void abort();

    Outcome outcome() const { return outcome_; }
    const QString& reason() const { return reason_; }
    const QByteArray& body() const { return body_; }
    // Every byte taken from the connection, headers included.
    qint64 bytesRead() const { return bytesRead_; }

  signals:
    void finished();

  private:
    void onReadyRead();
    void onDisconnected();
    bool take(const char* data, qint64 size);
    bool takeHeaderLine(const QByteArray& line);
    bool bodyComplete() const;
    void finish(Outcome outcome, const QString& reason = {});
    void close();

    QTcpSocket* socket_;
    QTimer deadline_;
    QTimer announce_;  // tells `finished`
    HttpLimits limits_;
    enum class Part { StatusLine, Headers, Body } part_ = Part::StatusLine;
    QByteArray line_;
    qint64 headerBytes_ = 0;
    qint64 contentLength_ = -1;  // -1: the body ends with the connection
    QString location_;
    int status_ = 0;
    QString statusText_;
    bool chunked_ = false;
    QByteArray body_;
    qint64 bytesRead_ = 0;
    Outcome outcome_ = Outcome::Pending;
    QString reason_;
};

}  // namespace kestrin::live
