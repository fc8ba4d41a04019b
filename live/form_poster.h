#pragma once
// What the pass asks of the sender of frames to the satellite team's servers: form posts over
// HTTP or HTTPS (checked against the system's certificates), each answered once from the event
// loop. The poster itself is qt_form_poster.h; this is the seam where tests can put their own.

#include <QByteArray>
#include <QString>
#include <chrono>
#include <functional>

class QObject;

namespace kestrin::live {

class FormPoster {
  public:
    struct Answer {
        int status = 0;                   // the HTTP status; 0 when there was no answer
        QByteArray body;                  // its first bytes, for a refusal's reason
        bool certificateRefused = false;  // no answer: the server's certificate is not trusted
        QString redirect;                 // a 3xx answer's Location, which is never followed
        // Why the poster ended the exchange before the answer was whole (the time limit, an
        // answer too long); whatever the status said, the frame was not taken.
        QString cutOff;
    };
    using Done = std::function<void(const Answer& answer)>;

    FormPoster() = default;
    FormPoster(const FormPoster&) = delete;
    FormPoster& operator=(const FormPoster&) = delete;
    virtual ~FormPoster() = default;

    // Posts an application/x-www-form-urlencoded body; `done` runs once, from the event loop,
    // when the answer came or the time limit passed, never after the poster is destroyed. The
    // time limit runs from the start of the request to the last byte of the answer, however
    // slowly the bytes come; an answer longer than AnswerLimit (headers included) is cut off;
    // redirects are not followed.
    static constexpr qint64 AnswerLimit = qint64{64} * 1024;
    virtual void post(const QString& url, const QByteArray& form,
                      std::chrono::milliseconds timeLimit, Done done) = 0;
};

// Makes a poster owned by `parent`.
using MakeFormPoster = FormPoster* (*)(QObject* parent);
// The poster on Qt Network (qt_form_poster.h).
FormPoster* MakeQtFormPoster(QObject* parent);

}  // namespace kestrin::live
