#pragma once

#include <QCoreApplication>
#include <QEventLoop>
#include <QSemaphore>
#include <exception>
#include <optional>
#include <QTemporaryDir>
#include <chrono>
#include <functional>
#include <memory>

#include <qcoro/qcorotask.h>

#include <ostream>
#include <QString>
#include <QByteArray>

// Readable gtest output for Qt strings.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
inline void PrintTo(const QByteArray& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace testsupport {

// Runs the task to completion on this thread's event loop and returns its value (rethrows its error).
// Keep coroutine lambdas in a named variable while their task runs: a temporary closure dies
// at the end of the full expression, taking its captures with it.
template <typename T>
T await(QCoro::Task<T>&& task) {
    QEventLoop loop;
    bool finished = false;
    std::optional<T> value;
    std::exception_ptr error;
    auto runner = [&]() -> QCoro::Task<> {
        try {
            value.emplace(co_await std::move(task));
        } catch (...) {
            error = std::current_exception();
        }
        finished = true;
        loop.quit();
    };
    auto running = runner();
    if (!finished) loop.exec();
    if (error) std::rethrow_exception(error);
    return std::move(*value);
}

inline void await(QCoro::Task<>&& task) {
    auto wrapped = [](QCoro::Task<> t) -> QCoro::Task<bool> {
        co_await std::move(t);
        co_return true;
    };
    await(wrapped(std::move(task)));
}

// Processes events until `done` holds or `timeout` passes; returns `done()`.
// The default is generous so that a loaded two-core machine does not time out a passing test.
bool spinUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout = std::chrono::seconds(30));

// Crash reports the application left under `folder`, or that a later launch of it archived there: each is
// printed and added to $CORVELLA_CRASH_LEDGER, which fails the whole run even where a retry passes.
int reportCrashesLeftIn(const QString& folder);

// RUN_ALL_TESTS, with each skipped case and its reason added to $CORVELLA_SKIP_LEDGER; 77 when every case
// that ran skipped (the test mains end with it).
int runAllTests();

// A private folder removed at the end of the test, with the XDG folders pointed inside it.
class IsolatedHome {
public:
    IsolatedHome();
    ~IsolatedHome();
    QString path() const { return dir_.path(); }

private:
    QTemporaryDir dir_;
    QByteArray oldHome_, oldConfig_, oldData_, oldCache_, oldState_, oldRuntime_;
};

// Points HOME and the XDG folders of this test process at a private folder that is removed when the
// process ends, so that no test reads or writes the user's own files, however the binary was started.
// Called by the test mains before the application object exists.
class PrivateProcessHome {
public:
    PrivateProcessHome();
    ~PrivateProcessHome();
    PrivateProcessHome(const PrivateProcessHome&) = delete;
    PrivateProcessHome& operator=(const PrivateProcessHome&) = delete;
    // The tests' result, or a failure when an application they started crashed (a crash report left).
    int exitCode(int testsResult) const;
    // Called once the application object is gone: ends as the app does. With a background job left
    // running, the folder goes now and the process ends without the statics' destructors, which that job
    // may still be using; otherwise answers `code` for main to return.
    int end(int code);

private:
    void removeFolder();
    QByteArray root_;
};

// Holds a library folder's queue (anything with `enqueue`) until released, so that work queued after it
// can be caught waiting, as it waits behind a long job.
template <typename Folder>
class QueueGate {
public:
    explicit QueueGate(Folder& folder) {
        folder.enqueue([open = open_] { open->acquire(); });
    }
    ~QueueGate() { release(); }
    QueueGate(const QueueGate&) = delete;
    QueueGate& operator=(const QueueGate&) = delete;
    void release() {
        if (!released_) open_->release();
        released_ = true;
    }

private:
    std::shared_ptr<QSemaphore> open_ = std::make_shared<QSemaphore>();
    bool released_ = false;
};

} // namespace testsupport
