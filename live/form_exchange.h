#pragma once
// One form post to a telemetry server over HTTP or HTTPS, on a connection of its own, read on the
// event loop's thread in small pieces. Qt's own HTTP client reads on a thread of its own and
// cannot be held to a time for the whole answer; against a server whose answer never ends it
// also stopped taking further requests. Here every limit is checked where the bytes are read:
// the whole exchange ends at its deadline, an answer longer than FormPoster::AnswerLimit is cut
// off, and redirects are answers, never followed.
//
// Read: a status line, header lines, and a body whose length Content-Length gives, chunked, or
// up to the end of the connection.

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QUrl>
#include <chrono>

#include "live/form_poster.h"

class QTcpSocket;

namespace kestrin::live {

class FormExchange : public QObject {
    Q_OBJECT

  public:
    // Starts at once; `finished` follows from the event loop, exactly once unless deleted first.
    FormExchange(const QUrl& url, const QByteArray& form, std::chrono::milliseconds deadline,
                 QObject* parent = nullptr);
    ~FormExchange() override;

    const FormPoster::Answer& answer() const { return answer_; }

  signals:
    void finished();

  private:
    void onReadyRead();
    void onClosed();
    // False once the exchange has ended.
    bool take(const char* data, qint64 size);
    bool takeLine(const QByteArray& line);
    bool takeBody(const char* data, qint64 size);
    void keep(const char* data, qint64 size);
    void finish(const QString& cutOff = {});

    QTcpSocket* socket_;
    QTimer deadline_;
    QTimer announce_;
    FormPoster::Answer answer_;
    enum class Part { StatusLine, Headers, Body, ChunkSize, Chunk, ChunkEnd, Trailers, Done };
    Part part_ = Part::StatusLine;
    QByteArray line_;
    qint64 bytes_ = 0;           // every byte read, headers included
    qint64 contentLength_ = -1;  // -1: up to the end of the connection
    bool chunked_ = false;
    qint64 chunkLeft_ = 0;
    qint64 bodyRead_ = 0;
    bool ended_ = false;
};

}  // namespace kestrin::live
