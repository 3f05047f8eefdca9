#include "TessalineUtils/ProcessEnd.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace tessaline::ProcessEnd {

namespace {
std::atomic<bool> workLeftRunning{false};
}  // namespace

void leaveWorkRunning() {
    workLeftRunning.store(true);
}

bool isWorkLeftRunning() {
    return workLeftRunning.load();
}

void resetForTests() {
    workLeftRunning.store(false);
}

void endIfWorkLeftRunning(int code) {
    if (!workLeftRunning.load()) return;
    std::fflush(nullptr);
    std::quick_exit(code);
}

}  // namespace tessaline::ProcessEnd
