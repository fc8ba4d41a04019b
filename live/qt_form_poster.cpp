/*
 * Each post becomes its own FormExchange, a child of the poster; on `finished` the exchange is
 * scheduled for deletion and `done` gets its answer, still readable because `deleteLater` waits
 * for the event loop.
 */
#include "live/qt_form_poster.h"

#include <QUrl>

#include "live/form_exchange.h"

namespace kestrin::live {

QtFormPoster::QtFormPoster(QObject* parent) : QObject(parent) {}

// The exchanges are children: they end with the poster, silently.
QtFormPoster::~QtFormPoster() = default;

void QtFormPoster::post(const QString& url, const QByteArray& form,
                        std::chrono::milliseconds timeLimit, Done done) {
    auto* exchange = new FormExchange(QUrl(url), form, timeLimit, this);
    connect(exchange, &FormExchange::finished, this, [exchange, done = std::move(done)] {
        exchange->deleteLater();
        done(exchange->answer());
    });
}

FormPoster* MakeQtFormPoster(QObject* parent) {
    return new QtFormPoster(parent);
}

}  // namespace kestrin::live
