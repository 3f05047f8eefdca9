#include "platform/ml/ModelConfiguration.h"

#include <sched.h>
#include <QByteArray>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <thread>

namespace platform::ml {

namespace {

int usableCores() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof(set), &set) == 0) return std::max(1, CPU_COUNT(&set));
    return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

int threadsFromEnvironment() {
    bool ok = false;
    const int threads = qEnvironmentVariableIntValue("CORVELLA_ML_THREADS", &ok);
    return ok && threads > 0 ? threads : 0;
}

std::atomic<int> chosenThreads{0};

}  // namespace

ThreadPolicy threadPolicyFor(int cores, double load) {
    cores = std::max(1, cores);
    if (!std::isfinite(load) || load < 0) load = 0;
    // Beyond four threads the encoder's small matrices get no faster.
    const int most = std::min(4, cores);
    // Every operation waits for its slowest worker, and on a machine with no idle core a worker
    // waits out other programs' time slices: at a load of 27 on 8 cores the 110 M window took 46 s
    // at four threads and 4 s at one. So no more threads than idle cores.
    const double idle = static_cast<double>(cores) - load;
    ThreadPolicy policy;
    policy.threads = std::clamp(static_cast<int>(std::floor(idle)), 1, most);
    // Spinning pays only while a core is left over for everything else.
    policy.passiveWait = idle < static_cast<double>(policy.threads) + 1.0;
    return policy;
}

ThreadPolicy machineThreadPolicy() {
    double load[1] = {0};
    if (getloadavg(load, 1) < 1) load[0] = 0;
    return threadPolicyFor(usableCores(), load[0]);
}

void setIntraOpThreads(int threads) {
    chosenThreads.store(std::max(1, threads));
}

int intraOpThreads() {
    if (const int chosen = chosenThreads.load(std::memory_order_relaxed)) return chosen;
    static const int fromEnvironment = threadsFromEnvironment();
    if (fromEnvironment) return fromEnvironment;
    // Called before every prediction: the load is read again only every few seconds.
    using Clock = std::chrono::steady_clock;
    static std::atomic<int> threads{0};
    static std::atomic<Clock::rep> nextLook{0};
    const auto now = Clock::now().time_since_epoch().count();
    if (now >= nextLook.load(std::memory_order_relaxed) || threads.load(std::memory_order_relaxed) == 0) {
        nextLook.store(now + std::chrono::duration_cast<Clock::duration>(std::chrono::seconds(5)).count(),
                       std::memory_order_relaxed);
        threads.store(machineThreadPolicy().threads, std::memory_order_relaxed);
    }
    return threads.load(std::memory_order_relaxed);
}

}  // namespace platform::ml
