#include "live/qt_form_poster.h"

#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

namespace kestrin::live {

QtFormPoster::QtFormPoster(QObject* parent) : QObject(parent) {}

QtFormPoster::~QtFormPoster() {
    for (QNetworkReply* reply : network_.findChildren<QNetworkReply*>()) {
        reply->disconnect(this);
        reply->abort();
    }
}

void QtFormPoster::post(const QString& url, const QByteArray& form,
                        std::chrono::milliseconds timeLimit, Done done) {
    QNetworkRequest request{QUrl(url)};
    request.setHeader(QNetworkRequest::ContentTypeHeader,
                      QStringLiteral("application/x-www-form-urlencoded"));
    request.setTransferTimeout(static_cast<int>(timeLimit.count()));
    QNetworkReply* reply = network_.post(request, form);
    connect(reply, &QNetworkReply::finished, this, [reply, done = std::move(done)] {
        reply->deleteLater();
        Answer answer;
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        answer.status = status.isValid() ? status.toInt() : 0;
        answer.certificateRefused = reply->error() == QNetworkReply::SslHandshakeFailedError;
        // A reply ended by its time limit is closed: nothing to read.
        if (reply->isOpen()) answer.body = reply->read(4096);
        done(answer);
    });
}

}  // namespace kestrin::live
