#include "TessalineUtils/LongJobs.h"

#include <QCoreApplication>
#include <QThreadPool>

namespace tessaline {

QThreadPool& longJobs() {
    // Made on first use and never destroyed: a job still running at exit must not find its pool gone.
    static QThreadPool& pool = []() -> QThreadPool& {
        auto* made = new QThreadPool;
        made->setObjectName(QStringLiteral("our long jobs"));
        // The application's end waits for them, as Qt's own does for its shared pool: a job may use what
        // goes after it (the statics it reads, the application's objects).
        qAddPostRoutine([] { longJobs().waitForDone(); });
        return *made;
    }();
    return pool;
}

}  // namespace tessaline
