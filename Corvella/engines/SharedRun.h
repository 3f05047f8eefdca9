#pragma once

#include <functional>
#include <memory>

#include <qcoro/qcorotask.h>

namespace corvella {

// One run of a piece of work at a time: whoever asks while it runs waits for that run to end, and
// meets its failure, instead of starting one of its own. Main thread.
class SharedRun {
public:
    SharedRun();
    ~SharedRun();
    SharedRun(const SharedRun&) = delete;
    SharedRun& operator=(const SharedRun&) = delete;

    bool isRunning() const { return turn_ != nullptr; }
    // Runs `work`, or joins the run under way (then `work` is not called).
    QCoro::Task<> run(std::function<QCoro::Task<>()> work);

private:
    struct Turn;
    std::shared_ptr<Turn> turn_;
};

}  // namespace corvella
