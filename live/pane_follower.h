#pragma once
// What the pass asks of a follower of fldigi's receive pane: the seam where the tests can put a
// follower of their own. The follower itself is fldigi_follower.h.

#include <QByteArray>
#include <QString>
#include <chrono>
#include <functional>

class QObject;

namespace kestrin::live {

class PaneFollower {
  public:
    enum class State {
        Off,           // not following
        Waiting,       // following, no answer yet
        Answering,     // the last request was answered
        NotAnswering,  // no answer: fldigi not running, or silent past the time limit
        Unreadable,    // answers, but not with anything to read; reason() says why
        Stopped,       // following ended: the peer sent more than CW can; reason() says why
    };

    struct Timing {
        std::chrono::milliseconds poll{250};
        std::chrono::milliseconds pollWhileSilent{1000};
        std::chrono::milliseconds requestLimit{2000};
    };

    // What the follower tells, each from the event loop. Any of them may be left empty.
    struct Listener {
        // New bytes of the pane, UTF-8 as fldigi holds it (a character may be split between
        // pieces).
        std::function<void(const QByteArray& text)> textReceived;
        // The pane was cleared or replaced; the text that follows is a new stream.
        std::function<void()> paneRestarted;
        std::function<void(State state)> stateChanged;
    };

    PaneFollower() = default;
    PaneFollower(const PaneFollower&) = delete;
    PaneFollower& operator=(const PaneFollower&) = delete;
    virtual ~PaneFollower() = default;

    // Follows the fldigi at host:port, from the end of what its pane holds at the first answer.
    virtual void start(const QString& host, quint16 port) = 0;
    virtual void stop() = 0;
    virtual State state() const = 0;
    // Why the state is Unreadable or Stopped, fit for the status line; empty otherwise.
    virtual QString reason() const = 0;
    // fldigi's mode as it last named it ("CW", "BPSK31"); empty until it has. Only CW carries
    // the beacon: in another mode fldigi's pane holds nothing to copy. A move out of CW or
    // back into it is told by stateChanged.
    virtual QString mode() const = 0;
    virtual void setTiming(const Timing& timing) = 0;
};

// Makes a follower owned by `parent` that tells `listener` until `parent` is being destroyed.
using MakePaneFollower = PaneFollower* (*)(QObject* parent, const PaneFollower::Listener& listener);
// The follower of a real fldigi over XML-RPC (fldigi_follower.h).
PaneFollower* MakeFldigiFollower(QObject* parent, const PaneFollower::Listener& listener);

}  // namespace kestrin::live
