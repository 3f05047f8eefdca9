#include "TessalineUtils/SerialExecutor.h"

#include <QThread>

namespace tessaline {

namespace {
thread_local const SerialExecutor* currentExecutor = nullptr;
}

SerialExecutor::SerialExecutor(const QString& name) {
    pool_.setMaxThreadCount(1);
    // Keep the one thread alive so that thread-local state of the actor survives between jobs.
    pool_.setExpiryTimeout(-1);
    pool_.setObjectName(name);
    pool_.start([this, name] {
        currentExecutor = this;
        QThread::currentThread()->setObjectName(name.left(15));
    });
}

SerialExecutor::~SerialExecutor() { pool_.waitForDone(); }

bool SerialExecutor::isCurrentThread() const { return currentExecutor == this; }

} // namespace tessaline
