#pragma once
// Follows the receive pane of a running fldigi over its XML-RPC interface and hands on each new
// piece of text as it is decoded.
//
// Every poll asks text.get_rx_length (bytes of UTF-8 in the pane) and, when the pane has grown,
// fetches the new bytes with text.get_rx(start, count). fldigi trusts its callers: a call with
// other parameters can hang or end it, and a range past the end of the pane returns NUL bytes or
// stale memory. So the follower sends exactly two ints inside the length it was just told, cuts an
// answer at its first NUL, checks that the bytes before the new ones are still those it read, and
// asks the length again before it passes anything on. A pane that got shorter, or whose earlier
// bytes changed, was cleared (or fldigi was restarted): following starts again at its start.
//
// Requests are asynchronous, one at a time, each with a time limit, so a slow, silent or
// restarting fldigi never stalls the window. Only those two methods are ever called; none of
// fldigi's methods that key a transmitter can be reached from here.

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTimer>
#include <functional>

#include "live/pane_follower.h"
#include "live/xml_rpc.h"

class QNetworkAccessManager;
class QNetworkReply;

namespace kestrin::live {

class FldigiFollower : public QObject, public PaneFollower {
    Q_OBJECT

  public:
    explicit FldigiFollower(QObject* parent = nullptr);
    ~FldigiFollower() override;

    void start(const QString& host, quint16 port) override;
    void stop() override;

    State state() const override { return state_; }
    void setTiming(const Timing& timing) override { timing_ = timing; }

    static constexpr const char* LengthMethod = "text.get_rx_length";
    static constexpr const char* TextMethod = "text.get_rx";

  signals:
    // New bytes of the pane, UTF-8 as fldigi holds it (a character may be split between pieces).
    void textReceived(const QByteArray& text);
    // The pane was cleared or replaced; the text that follows is a new stream.
    void paneRestarted();
    void stateChanged(kestrin::live::PaneFollower::State state);

  private:
    using AnswerHandler = std::function<void(const QVariant&)>;

    void poll();
    void call(const char* method, const QVariantList& params, int resultType,
              AnswerHandler handler);
    void onLength(qint64 length);
    void onText(QByteArray text);
    void onRecheck(qint64 length, const QByteArray& fresh);
    void restartPane();
    void succeeded();
    void failed();
    void endCycle(bool soon = false);
    void setState(State state);

    QNetworkAccessManager* network_;
    QTimer pollTimer_;
    Timing timing_;
    QString url_;
    State state_ = State::Off;
    QNetworkReply* reply_ = nullptr;
    qint64 position_ = -1;  // bytes of the pane passed on; -1 until the first answer
    QByteArray tail_;       // the last bytes passed on, to tell the same pane from a new one
    int failures_ = 0;
};

}  // namespace kestrin::live
