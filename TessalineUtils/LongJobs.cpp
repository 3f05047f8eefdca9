#include "TessalineUtils/LongJobs.h"

#include <QCoreApplication>
#include <QThread>
#include <QThreadPool>

#include <utility>

#ifdef __linux__
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <cerrno>
#endif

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

void asLongJob() {
#ifdef __linux__
    // A thread is the pool's or not for its whole life: asked once per thread, not once per item.
    thread_local bool decided = false;
    if (std::exchange(decided, true) || !longJobs().contains(QThread::currentThread())) return;
    // On Linux a nice value belongs to one thread, named by its own id; never the whole process.
    const auto thread = static_cast<id_t>(::syscall(SYS_gettid));
    errno = 0;
    const int now = ::getpriority(PRIO_PROCESS, thread);
    if (errno == 0 && now < longJobsNice) ::setpriority(PRIO_PROCESS, thread, longJobsNice);
#endif
}

}  // namespace tessaline
