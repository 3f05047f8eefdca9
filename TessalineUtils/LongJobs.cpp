#include "TessalineUtils/LongJobs.h"

#include "TessalineUtils/Logging.h"
#include "TessalineUtils/ProcessEnd.h"

#include <QCoreApplication>
#include <QThread>
#include <QThreadPool>

#include <mutex>
#include <utility>

#ifdef __linux__
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <cerrno>
#endif

TESSALINE_LOG(lcLongJobs, "LongJobs")

namespace tessaline {

namespace {
// Held while a background job hands its result to the application, and while the teardown says it is
// going: a hand-over is either done before that, to an application still there, or not at all.
std::mutex handOver;
bool applicationGone = false;
}  // namespace

QThreadPool& longJobs() {
    // Made on first use and never destroyed: a job still running at exit must not find its pool gone.
    static QThreadPool& pool = []() -> QThreadPool& {
        auto* made = new QThreadPool;
        made->setObjectName(QStringLiteral("our long jobs"));
        // The application's end waits for them, as Qt's own does for its shared pool: a job may use what
        // goes after it (the statics it reads, the application's objects). Not for the background jobs.
        qAddPostRoutine([] { endLongJobs(); });
        return *made;
    }();
    return pool;
}

QThreadPool& backgroundJobs() {
    static QThreadPool& pool = []() -> QThreadPool& {
        auto* made = new QThreadPool;
        made->setObjectName(QStringLiteral("our background jobs"));
        // The application's end leaves the ones still running: `longJobs` registers that end.
        (void)longJobs();
        return *made;
    }();
    return pool;
}

void asLongJob() {
#ifdef __linux__
    // A thread is the pool's or not for its whole life: asked once per thread, not once per item.
    thread_local bool decided = false;
    if (std::exchange(decided, true) || !backgroundJobs().contains(QThread::currentThread())) return;
    // On Linux a nice value belongs to one thread, named by its own id; never the whole process.
    const auto thread = static_cast<id_t>(::syscall(SYS_gettid));
    errno = 0;
    const int now = ::getpriority(PRIO_PROCESS, thread);
    if (errno == 0 && now < longJobsNice) ::setpriority(PRIO_PROCESS, thread, longJobsNice);
#endif
}

bool postToApplication(std::function<void()> back) {
    const std::lock_guard lock(handOver);
    QCoreApplication* application = QCoreApplication::instance();
    if (applicationGone || !application) return false;
    return QMetaObject::invokeMethod(application, std::move(back), Qt::QueuedConnection);
}

int endLongJobs() {
    longJobs().waitForDone();
    {
        const std::lock_guard lock(handOver);
        applicationGone = true;
    }
    QThreadPool& background = backgroundJobs();
    background.clear();
    const int left = background.activeThreadCount();
    if (left > 0) {
        qCInfo(lcLongJobs, "quitting: %d background job(s) left to finish on their own", left);
        ProcessEnd::leaveWorkRunning();
    }
    return left;
}

}  // namespace tessaline
