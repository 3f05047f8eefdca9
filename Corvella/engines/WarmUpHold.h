#pragma once

#include <coroutine>
#include <vector>

#include <qcoro/qcorotask.h>

namespace corvella {

// Keeps model warm-ups waiting while held. The runtime's first load holds the dynamic loader's lock
// for seconds, and a window drawing its first frames needs that lock (its render thread loads and
// compiles), so the launch holds warm-ups until its windows have drawn. Decodes never wait here, and
// a dictation or recording asked for lets the hold go (EngineRouter::prewarmNow): what the user asked
// for never waits for a window. Main thread.
class WarmUpHold {
public:
    WarmUpHold() = default;
    WarmUpHold(const WarmUpHold&) = delete;
    WarmUpHold& operator=(const WarmUpHold&) = delete;

    static WarmUpHold& shared();

    void hold();
    // Lets every waiting warm-up go, in the order they came, from the event loop.
    void release();
    bool isHeld() const { return held_; }

    // Returns at once while not held.
    QCoro::Task<> wait();

private:
    struct Enqueue;

    bool held_ = false;
    std::vector<std::coroutine_handle<>> waiting_;
};

}  // namespace corvella
