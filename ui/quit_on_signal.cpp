#include "ui/quit_on_signal.h"

#include <QCoreApplication>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <csignal>
#endif

namespace kestrin::ui {

#ifdef Q_OS_UNIX
namespace {

// The pipe's ends: the handler writes, the event loop reads.
int wakeRead = -1;
int wakeWrite = -1;

void WakeEventLoop(int /*number*/) {
    const char byte = 1;
    // Nothing to do on failure: the pipe is full, so the event loop has a byte to read already.
    [[maybe_unused]] const ssize_t written = ::write(wakeWrite, &byte, 1);
}

}  // namespace

void QuitOnTerminationSignals() {
    if (wakeRead >= 0) return;
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) return;
    wakeRead = ends[0];
    wakeWrite = ends[1];
    auto* notifier =
        new QSocketNotifier(wakeRead, QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [] {
        char bytes[16];
        while (::read(wakeRead, bytes, sizeof bytes) > 0) {
        }
        QCoreApplication::quit();
    });
    struct sigaction action {};
    action.sa_handler = WakeEventLoop;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int number : {SIGTERM, SIGINT, SIGHUP}) ::sigaction(number, &action, nullptr);
}
#else
void QuitOnTerminationSignals() {}
#endif

}  // namespace kestrin::ui
