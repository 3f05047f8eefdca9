#pragma once

#include "TessalineUtils/PoolJob.h"

#include <QDeadlineTimer>
#include <QString>
#include <QStringList>
#include <QThreadPool>
#include <type_traits>

#include <qcoro/qcorotask.h>

namespace tessaline {

// The executor of an actor-like object: work runs one job at a time, in submission order,
// on one private thread. `run` resumes the awaiting coroutine on its own thread and
// rethrows whatever the job threw.
class SerialExecutor {
public:
    explicit SerialExecutor(const QString& name);
    ~SerialExecutor();
    SerialExecutor(const SerialExecutor&) = delete;
    SerialExecutor& operator=(const SerialExecutor&) = delete;

    template <typename F>
    auto run(F fn) -> QCoro::Task<std::invoke_result_t<F>> {
        return runOnPool(pool_, std::move(fn));
    }

    // Fire and forget; exceptions are the job's own business.
    template <typename F>
    void post(F fn) {
        pool_.start(std::move(fn));
    }

    // Blocks until every submitted job has finished (tests and shutdown).
    void waitForIdle() { pool_.waitForDone(); }
    // The same until `deadline`; false when jobs were still running or queued then.
    bool waitForIdle(QDeadlineTimer deadline);
    // Takes out the jobs that have not started (the one running goes on): what a quit out of time leaves.
    void dropQueued() { pool_.clear(); }
    bool isCurrentThread() const;

    // What runs or waits here now is left to finish on its own at the quit (a load nothing stops, a warm-up
    // nobody needs): the quit no longer waits for this executor to run dry, and the process ends without
    // the exit handlers that work may still be using (ProcessEnd::leaveWorkRunning).
    void leaveRunning();

    // The names of the executors with a job running or queued.
    static QStringList busy();
    // Of those, the ones the quit waits for to run dry: all but those left running.
    static QStringList awaitedByTheQuit();

private:
    QThreadPool pool_;
};

} // namespace tessaline
