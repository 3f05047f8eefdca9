#include "TessalineUtils/SerialExecutor.h"

#include <QThread>
#include <algorithm>
#include <mutex>
#include <vector>

namespace tessaline {

namespace {
thread_local const SerialExecutor* currentExecutor = nullptr;

// Every executor alive, for `busy`.
std::mutex executorsLock;
std::vector<const QThreadPool*>& executors() {
    static auto& all = *new std::vector<const QThreadPool*>;
    return all;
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
    executors().push_back(&pool_);
}

SerialExecutor::~SerialExecutor() {
    {
        const std::lock_guard lock(executorsLock);
        std::erase(executors(), &pool_);
    }
    pool_.waitForDone();
}

bool SerialExecutor::waitForIdle(QDeadlineTimer deadline) {
    if (deadline.isForever()) {
        pool_.waitForDone();
        return true;
    }
    return pool_.waitForDone(int(std::max<qint64>(deadline.remainingTime(), 0)));
}

QStringList SerialExecutor::busy() {
    QStringList names;
    const std::lock_guard lock(executorsLock);
    for (const QThreadPool* pool : executors())
        if (pool->activeThreadCount() > 0) names << pool->objectName();
    return names;
}

bool SerialExecutor::isCurrentThread() const { return currentExecutor == this; }

} // namespace tessaline
