#include "platform/ml/ModelConfiguration.h"

#include <QByteArray>
#include <algorithm>
#include <atomic>
#include <thread>

namespace platform::ml {

namespace {

int defaultThreads() {
    bool ok = false;
    const int fromEnvironment = qEnvironmentVariableIntValue("CORVELLA_ML_THREADS", &ok);
    if (ok && fromEnvironment > 0) return fromEnvironment;
    // Beyond four threads the encoder's small matrices get no faster.
    const int cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    return std::min(4, cores);
}

std::atomic<int>& threadSetting() {
    static std::atomic<int> threads{defaultThreads()};
    return threads;
}

}  // namespace

void setIntraOpThreads(int threads) {
    threadSetting().store(std::max(1, threads));
}

int intraOpThreads() {
    return threadSetting().load();
}

}  // namespace platform::ml
