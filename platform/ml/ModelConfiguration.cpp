#include "platform/ml/ModelConfiguration.h"

#include <sched.h>
#include <unistd.h>
#include <QByteArray>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <thread>

namespace platform::ml {

int usableCores() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof(set), &set) == 0) return std::max(1, CPU_COUNT(&set));
    return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

namespace {

int onlineCores() {
    const long online = sysconf(_SC_NPROCESSORS_ONLN);
    return online > 0 ? static_cast<int>(online) : usableCores();
}

int threadsFromEnvironment() {
    bool ok = false;
    const int threads = qEnvironmentVariableIntValue("CORVELLA_ML_THREADS", &ok);
    return ok && threads > 0 ? threads : 0;
}

std::atomic<int> chosenThreads{0};
std::atomic<int> measuredThreads{0};

}  // namespace

ThreadPolicy threadPolicyFor(int cores, double load, int machineCores) {
    cores = std::max(1, cores);
    machineCores = std::max(cores, machineCores);
    if (!std::isfinite(load) || load < 0) load = 0;
    // Beyond four threads the encoder's small matrices get no faster.
    const int most = std::min(4, cores);
    // The load average counts the whole machine. Other programs' work fills the cores this process
    // may not use first (the scheduler moves it to idle cores), so only what spills over takes cores
    // from it: pinned to 4 of 8 cores at a load of 2.9, four threads ran a 60 s dictation's release to
    // text in 0.37 s and the two a half share of the load left gave 0.49 s.
    const double busy = std::max(0.0, load - static_cast<double>(machineCores - cores));
    // Every operation waits for its slowest worker, and on a machine with no idle core a worker
    // waits out other programs' time slices: at a load of 27 on 8 cores the 110 M window took 46 s
    // at four threads and 4 s at one. So no more threads than idle cores.
    const double idle = static_cast<double>(cores) - busy;
    ThreadPolicy policy;
    policy.threads = std::clamp(static_cast<int>(std::floor(idle)), 1, most);
    // Spinning pays only while a core is left over for everything else.
    policy.passiveWait = idle < static_cast<double>(policy.threads) + 1.0;
    return policy;
}

ThreadPolicy machineThreadPolicy() {
    double load[1] = {0};
    if (getloadavg(load, 1) < 1) load[0] = 0;
    return threadPolicyFor(usableCores(), load[0], onlineCores());
}

int defaultThreads(std::optional<int> measured, int cores, int machineCores) {
    cores = std::max(1, cores);
    if (measured && *measured > 0) return std::min(*measured, cores);
    return threadPolicyFor(cores, 0, machineCores).threads;
}

void setIntraOpThreads(int threads) {
    chosenThreads.store(std::max(1, threads));
}

void preferMeasuredThreads(int threads) {
    measuredThreads.store(std::max(0, threads));
}

int intraOpThreads() {
    if (const int chosen = chosenThreads.load(std::memory_order_relaxed)) return chosen;
    static const int fromEnvironment = threadsFromEnvironment();
    if (fromEnvironment) return fromEnvironment;
    // Looked at once: a running network changed to another thread count stays 2.5 to 3 times
    // slower than one that always ran at that count. Nor does the count follow the load at launch:
    // at a load of 4.3 on 4 usable cores three threads took the window in 0.81 s, four in 0.30 s.
    static const int chosenOnce = [] {
        const int measured = measuredThreads.load();
        return defaultThreads(measured > 0 ? std::optional(measured) : std::nullopt, usableCores(), onlineCores());
    }();
    return chosenOnce;
}

}  // namespace platform::ml
