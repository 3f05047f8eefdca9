#include "TessalineUtils/LongJobs.h"

#include <QThreadPool>

namespace tessaline {

QThreadPool& longJobs() {
    // Made on first use and never destroyed: a job still running at exit must not find its pool gone.
    static QThreadPool& pool = []() -> QThreadPool& {
        auto* made = new QThreadPool;
        made->setObjectName(QStringLiteral("our long jobs"));
        return *made;
    }();
    return pool;
}

}  // namespace tessaline
