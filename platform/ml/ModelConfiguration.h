#pragma once

#include <QString>
#include <map>
#include <optional>
#include <string>

#include "platform/ml/MultiArray.h"

namespace platform::ml {

// Where a model may run. Every value runs on the CPU here; the names are kept because load events
// and logs report them.
enum class ComputeUnits : int {
    cpuOnly = 0,
    cpuAndGPU = 1,
    all = 2,
    cpuAndNeuralEngine = 3,
};

struct ModelConfiguration {
    ComputeUnits computeUnits = ComputeUnits::all;
    bool allowLowPrecisionAccumulationOnGPU = false;  // kept for callers; no effect on the CPU
    // Intra-op threads for this model's predictions; 0 follows `intraOpThreads()`.
    int intraOpThreads = 0;
};

// Per-prediction options. An output named in `outputBackings` is written into that array (which
// must have the output's element count and type) and the prediction returns that same array;
// other outputs get storage of their own.
struct PredictionOptions {
    std::map<std::string, MultiArray, std::less<>> outputBackings;
};

// How predictions use the processor.
struct ThreadPolicy {
    int threads = 1;
    // Idle OpenMP workers sleep at once instead of spinning. On a busy machine a spinning worker
    // holds a core another program needs while it waits for peers that were descheduled.
    bool passiveWait = false;
    bool operator==(const ThreadPolicy&) const = default;
};

// The default for `cores` usable processors of a machine of `machineCores` (0: the same) under its
// one-minute load average `load`, of which only what the other cores cannot hold falls on these.
ThreadPolicy threadPolicyFor(int cores, double load, int machineCores = 0);
// threadPolicyFor this process's processors (its affinity), the machine's and the current load.
ThreadPolicy machineThreadPolicy();
// The processors this process may run on (its affinity).
int usableCores();

// The thread count for `cores` usable processors of a machine of `machineCores`: the count measured
// fastest on this machine (`measured`, kept within the usable cores), else the count of an idle
// machine. Never the momentary load: a count taken at a busy launch held for the whole session.
int defaultThreads(std::optional<int> measured, int cores, int machineCores = 0);

// Intra-op threads used by predictions. The default is defaultThreads() at the first call, with the
// count given to `preferMeasuredThreads` before it, kept for the life of the process;
// CORVELLA_ML_THREADS or a call to `setIntraOpThreads` fixes it. Applies process-wide, also to models
// loaded earlier.
void setIntraOpThreads(int threads);
void preferMeasuredThreads(int threads);
int intraOpThreads();

}  // namespace platform::ml
