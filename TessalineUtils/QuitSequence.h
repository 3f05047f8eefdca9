#pragma once

#include <QDeadlineTimer>
#include <QString>
#include <chrono>
#include <functional>
#include <memory>

#include <qcoro/qcorotask.h>

namespace tessaline::QuitSequence {

// Quitting happens in two phases. First, while the event loop still runs, every owner of work stops
// taking more, commits what is typed, finishes or cancels what it has under way (coroutines, timers,
// queued calls, folder writes) and keeps on disk what could not be saved: the steps registered here run
// stage by stage, each stage awaited before the next. Only then does the event loop end; what follows is
// teardown, during which no timer or queued call is dispatched any more (`closeEventLoop`).
enum class Stage {
    stopIntake,  // refuse new work: bus calls, captures, jobs not started yet
    commit,      // what the windows hold becomes saves
    settle,      // saves and jobs under way finish: folder writes, queued calls, the queue file
    release,     // what runs the event loop when it goes (the desktop calendar) goes now
};

using Step = std::function<QCoro::Task<>()>;

// Keeps a step registered; dropping it (its owner going) takes the step out.
class Registration {
public:
    Registration() = default;
    Registration(Registration&&) noexcept;
    Registration& operator=(Registration&&) noexcept;
    ~Registration();
    struct Entry;

private:
    friend Registration add(Stage, QString, Step);
    explicit Registration(std::shared_ptr<Entry> entry);
    std::shared_ptr<Entry> entry_;
};

// `step` runs at `stage` of the quit, on the main thread; `name` says in the log which step the bound cut.
// The step goes with its registration: one whose owner an earlier step destroyed does not run. Added while
// a quit is past its stage (an owner made during the quit), it runs at once, with the stage under way.
[[nodiscard]] Registration add(Stage stage, QString name, Step step);

// The single way the application quits: from any thread (queued to the main one) and any number of times,
// the first one counting. Runs the steps, then waits for our workers' queues to run dry (SerialExecutor but
// those whose work is left running, our long jobs, Qt's shared pool; not our background jobs), then ends
// the event loop; steps still running after their stage's bound are logged and left behind. The bounds count
// from `askedAt`: a quit asked by a signal while the main thread was busy (a window being made at launch) is
// answered late, and its stages share what is left of the time, each its part of it, though never less than
// a fifth of its own bound.
void quit(const QString& why, std::chrono::steady_clock::time_point askedAt = std::chrono::steady_clock::now());
bool isQuitting();

// Told once when the quit starts, with why (the application arms its alarm there, so that a quit from
// the menu cannot hang either). Main thread.
void setOnQuit(void (*told)(const QString& why));

// Called once the event loop has returned: from then on a timer event or a queued call to a main-thread
// object is dropped (and the first one logged) instead of running into services being torn down, and a
// nested event loop (a blocking call waiting on a reply) returns at once instead of waiting for
// what can no longer come.
void closeEventLoop();

// How long each part of the first phase may wait. Taking in what the windows hold (stopIntake and
// commit together) has its own time, and saving it (settle) its own: a slow commit step never leaves
// the saves started but not waited for. Together well inside the 10 s a quit asked by a signal is given.
inline constexpr std::chrono::milliseconds commitBound{3000};
inline constexpr std::chrono::milliseconds settleBound{3000};
inline constexpr std::chrono::milliseconds releaseBound{500};
inline constexpr std::chrono::milliseconds workersBound{1000};
inline constexpr std::chrono::milliseconds firstPhaseBound = commitBound + settleBound + releaseBound + workersBound;

// What follows the event loop has a second more: work that would still be waited for then (queued file
// writes) is left undone, so that the quit ends well inside the 10 s its signal gives it, rather than being
// cut by the alarm mid-write. Typing stays in its draft until its note is on disk, and a capture is answered
// only once it is.
inline constexpr std::chrono::milliseconds teardownBound{1000};
// When the quit under way must be done with waiting: `firstPhaseBound` and `teardownBound` from when it
// was asked. Forever when no quit runs.
QDeadlineTimer endBy();

// The part of each bound a quit asked `late` ago gets: 1 when the main thread answered at once.
double shareOfBounds(std::chrono::milliseconds late);

// Tests: forgets a quit run in this process.
void resetForTests();

}  // namespace tessaline::QuitSequence
