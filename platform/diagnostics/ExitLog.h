#pragma once

#include <chrono>
#include <optional>

namespace platform::diagnostics {

// One log line for each way the process can end without returning from its event loop: a
// terminating signal that leaves no crash report (SIGTERM, SIGPIPE, SIGHUP, ...), exit() called by
// a library while the application runs, std::terminate, and a crash (beside the crash report).
// The lines are written with write(2) only, in the application's log format.
namespace ExitLog {

// Writes to `logDescriptor` from now on (-1: nowhere). Signal handlers are set only for signals
// still at their default action, so an inherited SIG_IGN (nohup) stays; they re-raise the signal
// after the line, so the process ends as it would have.
void install(int logDescriptor);
// From now on the first SIGTERM, SIGINT or SIGHUP (those handled here) asks the application to quit
// instead of ending it: the line says so and the returned eventfd becomes readable. Later ones are
// logged and change nothing; the process still running `graceSeconds` later (0: no limit) is ended by
// that first signal.
// The descriptor stays open for the process's life; -1 if it could not be made.
int quitOnSignals(unsigned graceSeconds);
// Asks to quit as the first of those signals does (the same descriptor and grace), for a reason
// that is not a signal: `why` (a string that outlives the process) goes into the line and is what
// `quitReason` returns. Once: false when a quit was asked already or quitting is not taken here; the
// first asker, signal or not, decides how a quit past its grace ends. Safe on any thread; write(2) only.
bool askToQuit(const char* why);
// The quit asked has begun: its grace counts again from now. The grace bounds the quit, not how long the
// main thread took to get to it (a library load under way holds every thread it starts); a main thread
// that never gets to it is still ended a grace after the asking.
void quitStarted();
// The quit's work is done and ended with `code`, but its teardown may wait on what does not answer (a
// display that does not answer holds Qt's taking down of its windows): the quit past its grace then ends
// the process with `code`, as the finished quit it is, instead of as the signal that asked for it.
void quitWorkDone(int code);
// Readable once a quit is asked, and stays so (nobody reads it): for a thread that acts on the quit while the
// main thread, which answers it, may be held. -1 before `quitOnSignals`.
int quitAskedWatch();
// The signal that asked to quit first, or 0.
int quitSignal();
// When the quit was first asked (the signal's arrival), which the main thread may answer seconds later;
// none before.
std::optional<std::chrono::steady_clock::time_point> quitAskedAt();
// What asked to quit first without a signal, or null.
const char* quitReason();
// While true, an exit() is unexpected: it is logged with its caller's frames.
void setRunning(bool running);
// The line for an ending signal, also used by the crash handler; async-signal-safe.
void writeSignalLine(int signal, const char* what);

}  // namespace ExitLog

}  // namespace platform::diagnostics
