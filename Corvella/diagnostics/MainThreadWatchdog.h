#pragma once

#include "TessalineUtils/Clock.h"

#include <QObject>
#include <QPointer>
#include <QThread>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace corvella {

// Notices when the main thread stops answering for two seconds or more (or the limit given) and logs one
// line when the stall is noticed and one when the main thread answers again. It only logs. Time the main
// thread spent ready to run but waiting for a core is the machine's load, not a stall of ours: it is not
// counted towards the limit (the line says how much of the stall it was).
class MainThreadWatchdog {
public:
    using Log = std::function<void(const QString&)>;
    // The main thread's time since it started, on a core and ready to run but waiting for one.
    struct ThreadTimes {
        tessaline::Duration onCore{};
        tessaline::Duration waitingForCore{};
    };
    // None where the kernel does not say.
    using ThreadClock = std::function<std::optional<ThreadTimes>()>;

    // `mainContext` is an object living on the main thread; answers are posted to it. Without `threadClock`
    // every moment counts (the shared watchdog reads the kernel's figures for the main thread).
    MainThreadWatchdog(tessaline::Clock& clock, QObject* mainContext, Log log = {},
                       tessaline::Duration limit = std::chrono::seconds(2), ThreadClock threadClock = {});
    ~MainThreadWatchdog();

    // CORVELLA_MAIN_STALL_LIMIT_MS sets its limit: a test that holds the interface to a stricter one.
    static MainThreadWatchdog& shared();

    // Starts the once-a-second ticks on the watchdog's own thread. Called once, at launch. The ticks
    // stop when the application's event loop ends: the clock and the main context they use do not
    // outlive the application, and the shared watchdog outlives both.
    void start();
    void stop();
    bool isRunning() const { return thread_ != nullptr; }

    // Hangs feed the diagnostics: `noticed` runs on the watchdog thread when a stall is first seen,
    // `ended` on the main thread when it answers again, with the stall's length.
    struct HangHooks {
        std::function<void()> noticed;
        std::function<void(tessaline::Duration)> ended;
    };
    void setHangHooks(HangHooks hooks) { hooks_ = std::move(hooks); }

    // One timer fire (watchdog thread) and the main thread's answer to a ping.
    void tick();
    void answer();

private:
    struct Pending {
        std::optional<tessaline::Duration> sentAt;
        ThreadTimes timesAtSend;
        bool reported = false;
    };
    ThreadTimes threadTimes() const;
    void scheduleNext();

    tessaline::Clock& clock_;
    tessaline::Duration limit_;
    // A tick a quarter of the limit, once a second at most: a stall is seen within a quarter of its limit.
    tessaline::Duration tick_;
    QPointer<QObject> mainContext_;
    Log log_;
    ThreadClock threadClock_;
    HangHooks hooks_;
    std::mutex mutex_;
    Pending pending_;
    std::unique_ptr<QThread> thread_;
    QObject* timerContext_ = nullptr;
    QMetaObject::Connection stopAtQuit_;
};

}  // namespace corvella
