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
//
// Whatever answers on the address may be no fldigi at all, or a hostile program: every answer is
// bounded in bytes and time where it is read (http_post.h), and following takes no more than CW
// can carry, with a wide margin (Caps). A peer that sends more stops being followed, so the box
// never grows without bound from following.

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>
#include <functional>

#include "live/http_post.h"
#include "live/pane_follower.h"
#include "live/xml_rpc.h"

namespace kestrin::live {

class FldigiFollower : public QObject, public PaneFollower {
    Q_OBJECT

  public:
    // CW at 60 words a minute is five characters a second, and a pass a few kilobytes.
    struct Caps {
        qint64 bytesPerAnswer = 4096;                 // text asked for in one get_rx
        qint64 burstBytes = qint64{16} * 1024;        // new text taken at once after a quiet while
        qint64 bytesPerSecond = 300;                  // new text taken over time, on average
        qint64 totalBytes = qint64{2} * 1024 * 1024;  // text taken since following started
    };

    explicit FldigiFollower(QObject* parent = nullptr);
    ~FldigiFollower() override;

    void start(const QString& host, quint16 port) override;
    void stop() override;

    State state() const override { return state_; }
    QString reason() const override { return reason_; }
    QString mode() const override { return mode_; }
    void setTiming(const Timing& timing) override { timing_ = timing; }
    void setCaps(const Caps& caps) { caps_ = caps; }
    // The most bytes one answer took from the connection since following started.
    qint64 mostBytesRead() const { return mostBytesRead_; }

    static constexpr const char* LengthMethod = "text.get_rx_length";
    static constexpr const char* TextMethod = "text.get_rx";
    static constexpr const char* ModeMethod = "modem.get_name";
    // The mode is asked for once in this many cycles: an operator switches modes seldom.
    static constexpr int CyclesPerModeCheck = 4;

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
    void onAnswer(HttpPost* post, int resultType, const AnswerHandler& handler);
    void onLength(qint64 length);
    void onText(QByteArray text, qint64 asked);
    void onRecheck(qint64 length, const QByteArray& fresh);
    bool withinCaps(qint64 growth);
    void restartPane();
    void succeeded();
    void completed(bool soon = false);
    void failed(State state, const QString& reason = {});
    void stopFollowing(const QString& reason);
    void endCycle(bool soon = false);
    void setState(State state);

    QTimer pollTimer_;
    Timing timing_;
    Caps caps_;
    QString host_;
    quint16 port_ = 0;
    State state_ = State::Off;
    QString reason_;
    QString mode_;
    int cycles_ = 0;  // counts the cycles, for the mode's checks
    HttpPost* post_ = nullptr;
    qint64 position_ = -1;  // bytes of the pane passed on; -1 until the first answer
    QByteArray tail_;       // the last bytes passed on, to tell the same pane from a new one
    int failures_ = 0;
    double allowance_ = 0;  // bytes of new text that may be taken now
    QElapsedTimer sinceRefill_;
    qint64 taken_ = 0;  // bytes passed on since following started
    qint64 mostBytesRead_ = 0;
};

}  // namespace kestrin::live
