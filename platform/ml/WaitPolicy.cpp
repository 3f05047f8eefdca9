// Linked into the programs that run predictions (never into a library): the program's own getenv
// must be the one every shared object binds to.
//
// OpenMP reads its wait policy once, in its initialiser, and Qt's core library brings it in long
// before main(), before any initialiser of ours, and before the C library's initialiser, which
// resets the environment, has let anyone add to it. So the program answers OpenMP's lookup itself:
// when idle workers should sleep and the user set neither variable, OMP_WAIT_POLICY reads "PASSIVE".
// No second start, and the environment handed to children stays as it was.

#include "platform/ml/ModelConfiguration.h"

#include <unistd.h>
#include <atomic>
#include <cstring>

namespace {

const char* lookUp(const char* name) {
    const std::size_t length = std::strlen(name);
    for (char** entry = environ; entry && *entry; ++entry)
        if (std::strncmp(*entry, name, length) == 0 && (*entry)[length] == '=') return *entry + length + 1;
    return nullptr;
}

// 0: not chosen yet, 1: spinning, 2: passive. Chosen at OpenMP's first lookup, at start-up, and kept.
std::atomic<int> chosenPolicy{0};

bool passiveChosen() {
    int chosen = chosenPolicy.load(std::memory_order_relaxed);
    if (chosen == 0) {
        // Runs inside OpenMP's initialiser, before this program's own: the C library only.
        chosen = platform::ml::machineThreadPolicy().passiveWait ? 2 : 1;
        chosenPolicy.store(chosen, std::memory_order_relaxed);
    }
    return chosen == 2;
}

}  // namespace

extern "C" char* getenv(const char* name) noexcept {
    const char* value = lookUp(name);
    // Spinning is what OpenMP does when nobody says otherwise; what the user set is kept.
    if (!value && std::strcmp(name, "OMP_WAIT_POLICY") == 0 && !lookUp("GOMP_SPINCOUNT") && passiveChosen())
        value = "PASSIVE";
    return const_cast<char*>(value);
}
