#pragma once
// The form poster on Qt Network (form_poster.h): each post an exchange of its own
// (form_exchange.h).

#include <QObject>

#include "live/form_poster.h"

namespace kestrin::live {

class QtFormPoster : public QObject, public FormPoster {
    Q_OBJECT

  public:
    explicit QtFormPoster(QObject* parent = nullptr);
    // Requests still under way end without telling anyone.
    ~QtFormPoster() override;

    void post(const QString& url, const QByteArray& form, std::chrono::milliseconds timeLimit,
              Done done) override;
};

}  // namespace kestrin::live
