#include "TessalineUtils/SerialExecutor.h"

#include "TessalineUtils/ProcessEnd.h"

#include <QThread>
#include <algorithm>
#include <mutex>
#include <vector>

namespace tessaline {

namespace {
thread_local const SerialExecutor* currentExecutor = nullptr;

// Every executor alive, for `busy`; `left`: its work is left running at the quit.
struct Known {
    const QThreadPool* pool;
    bool left = false;
};
std::mutex executorsLock;
std::vector<Known>& executors() {
    static auto& all = *new std::vector<Known>;
    return all;
}
QStringList busyOf(bool withLeft) {
    QStringList names;
    const std::lock_guard lock(executorsLock);
    for (const Known& known : executors())
        if ((withLeft || !known.left) && known.pool->activeThreadCount() > 0) names << known.pool->objectName();
    return names;
}
}  // namespace

SerialExecutor::SerialExecutor(const QString& name) {
    pool_.setMaxThreadCount(1);
    // Keep the one thread alive so that thread-local state of the actor survives between jobs.
    pool_.setExpiryTimeout(-1);
    pool_.setObjectName(name);
    pool_.start([this, name] {
        currentExecutor = this;
        QThread::currentThread()->setObjectName(name.left(15));
    });
    const std::lock_guard lock(executorsLock);
    executors().push_back({&pool_});
}

SerialExecutor::~SerialExecutor() {
    {
        const std::lock_guard lock(executorsLock);
        std::erase_if(executors(), [this](const Known& known) { return known.pool == &pool_; });
    }
    pool_.waitForDone();
}

void SerialExecutor::leaveRunning() {
    ProcessEnd::leaveWorkRunning();
    const std::lock_guard lock(executorsLock);
    for (Known& known : executors())
        if (known.pool == &pool_) known.left = true;
}

bool SerialExecutor::waitForIdle(QDeadlineTimer deadline) {
    if (deadline.isForever()) {
        pool_.waitForDone();
        return true;
    }
    return pool_.waitForDone(int(std::max<qint64>(deadline.remainingTime(), 0)));
}

QStringList SerialExecutor::busy() {
    return busyOf(true);
}

QStringList SerialExecutor::awaitedByTheQuit() {
    return busyOf(false);
}

bool SerialExecutor::isCurrentThread() const { return currentExecutor == this; }

} // namespace tessaline
