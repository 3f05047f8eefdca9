#pragma once

#include <QFile>
#include <QTemporaryDir>
#include <dlfcn.h>
#include <unistd.h>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

namespace testsupport {

// Holds the dynamic loader's lock from another thread, as a large library's load does, by loading the
// test library `holder` (its constructor waits to be let go; see LoaderLockHolder.cpp). Let go by
// `letGo()`, or by a watchdog after `limit`: a test that waits for the load fails instead of hanging.
// Each holds a copy of its own, since a library loaded once is not constructed again.
//
// What waits for the lock waits until it is let go, however short the work: the limit only ends such a
// wait, and is far above what the work itself takes on a loaded machine (opening the library window,
// under half a second of the main thread, took 12 s with six busy loops per core).
class LoaderLockHeld {
public:
    explicit LoaderLockHeld(const char* holder, std::chrono::milliseconds limit = std::chrono::minutes(2))
        : limit_(limit) {
        const QString copy = dir_.filePath(QStringLiteral("holder.so"));
        if (!QFile::copy(QString::fromLocal8Bit(holder), copy) || ::pipe(entered_) != 0 || ::pipe(release_) != 0)
            return;
        ::setenv("CORVELLA_TEST_ENTERED_FD", std::to_string(entered_[1]).c_str(), 1);
        ::setenv("CORVELLA_TEST_RELEASE_FD", std::to_string(release_[0]).c_str(), 1);
        // The holder's constructor writes 1 as it starts to hold; a 0 after the load says it is over, so
        // that a copy that fails to load is told rather than waited for.
        loader_ = std::thread([this, path = QFile::encodeName(copy)] {
            ::dlopen(path.constData(), RTLD_NOW | RTLD_LOCAL);
            const char over = 0;
            (void)::write(entered_[1], &over, 1);
        });
        char byte = 0;
        holding_ = ::read(entered_[0], &byte, 1) == 1 && byte == 1;
        watchdog_ = std::thread([this, limit] {
            const auto until = std::chrono::steady_clock::now() + limit;
            while (!letGo_ && std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            byLimit_ = !letGo_;
            const char go = 1;
            (void)::write(release_[1], &go, 1);
        });
    }
    ~LoaderLockHeld() {
        letGo();
        if (watchdog_.joinable()) watchdog_.join();
        if (loader_.joinable()) loader_.join();
        for (int fd : {entered_[0], entered_[1], release_[0], release_[1]})
            if (fd >= 0) ::close(fd);
    }
    LoaderLockHeld(const LoaderLockHeld&) = delete;
    LoaderLockHeld& operator=(const LoaderLockHeld&) = delete;

    // Whether the load was under way, holding the lock, when the constructor returned.
    bool isHolding() const { return holding_; }
    // Lets the load finish and waits for it.
    void letGo() {
        letGo_ = true;
        if (watchdog_.joinable()) watchdog_.join();
        if (loader_.joinable()) loader_.join();
    }
    // Whether the watchdog had to let the load go: what ran meanwhile waited for it.
    bool wasLetGoByLimit() const { return byLimit_; }
    std::chrono::milliseconds limit() const { return limit_; }

private:
    std::chrono::milliseconds limit_;
    QTemporaryDir dir_;
    int entered_[2] = {-1, -1};
    int release_[2] = {-1, -1};
    bool holding_ = false;
    std::atomic<bool> letGo_{false}, byLimit_{false};
    std::thread loader_, watchdog_;
};

}  // namespace testsupport
