// Linked into the programs that run predictions (never into a library): it must run before any
// shared object's initialiser.
//
// OpenMP reads its wait policy once, when its library initialises, and Qt's core library brings it
// in at start-up, long before main(). A policy chosen later is never seen. So a program that should
// let idle workers sleep starts itself again at once, before any initialiser has run, with the policy
// in its environment. What the user set is kept, and the new start sees it and goes on.

#include "platform/ml/ModelConfiguration.h"

#include <alloca.h>
#include <unistd.h>
#include <cstring>

namespace {

bool named(const char* entry, const char* name) {
    const std::size_t length = std::strlen(name);
    return std::strncmp(entry, name, length) == 0 && entry[length] == '=';
}

void startWithTheWaitPolicy(int, char** argv, char** envp) {
    if (!envp || !argv || !argv[0]) return;
    std::size_t count = 0;
    for (; envp[count]; ++count) {
        if (named(envp[count], "OMP_WAIT_POLICY") || named(envp[count], "GOMP_SPINCOUNT")) return;
    }
    // Spinning is what OpenMP does when nobody says otherwise: the environment stays as it is.
    if (!platform::ml::machineThreadPolicy().passiveWait) return;
    // Nothing here may allocate: the C library's initialiser has not run yet.
    auto** environment = static_cast<char**>(alloca((count + 2) * sizeof(char*)));
    std::memcpy(environment, envp, count * sizeof(char*));
    static char passive[] = "OMP_WAIT_POLICY=PASSIVE";
    environment[count] = passive;
    environment[count + 1] = nullptr;
    execve("/proc/self/exe", argv, environment);
    // Could not start again (no /proc): the program runs on, with workers that spin.
}

}  // namespace

__attribute__((section(".preinit_array"), used)) static void (*const startFirst)(int, char**, char**) =
    &startWithTheWaitPolicy;
