#pragma once
// The program ends on SIGTERM (a shutdown, `kill`), SIGINT (Ctrl+C in a terminal) and SIGHUP (its
// terminal closed) as it ends by File > Exit: the event loop returns, and what is kept at the
// end (the pass) is written. A signal handler may do almost nothing, so it only writes a byte
// to a pipe; the event loop reads it and quits.

namespace kestrin::ui {

// Call once, with the application made, before its event loop runs. Nothing on Windows, which
// has no such signals.
void QuitOnTerminationSignals();

}  // namespace kestrin::ui
