#pragma once
// What the window asks of a follower of fldigi's receive pane, in terms that need no Qt Network.
//
// The follower itself (fldigi_follower.h) needs Qt Network, whose libraries would cost every
// start-up about 2 MB of memory and several milliseconds, also for the operators who never follow
// fldigi. So it is built as a module of its own, FldigiModuleFile in the program's folder,
// which the window loads when following first starts and then keeps.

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

// The module's one entry point: a follower owned by `parent` that tells `listener` until
// `parent` is being destroyed.
using MakePaneFollower = PaneFollower* (*)(QObject* parent, const PaneFollower::Listener& listener);
inline constexpr char MakeFldigiFollowerSymbol[] = "kestrin_make_fldigi_follower";
// Where the module is, from the program's folder. A folder of its own: for a shared object right
// under /usr/lib/PACKAGE the Debian package would run ldconfig, as for a library of the system's.
inline constexpr char FldigiModuleFile[] = "modules/kestrin-fldigi.so";

}  // namespace kestrin::live
