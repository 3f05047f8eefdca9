// Every benchmark program runs in a private home of its own, as the tests do: HOME and the XDG folders point
// into a temporary folder made before main (before Qt reads them) and removed at exit. A program started
// by a script that made a home for it (CORVELLA_TEST_PRIVATE_HOME set) keeps that one.
#include "support/TestSupport.h"

#include <cstdlib>
#include <string>

namespace {

// The large networks scripts/make_models.py made under the user's own cache are only read: the recogniser
// benches still find them there unless told another folder.
struct ModelsFolderKept {
    ModelsFolderKept() {
        const char* user = std::getenv("HOME");
        if (!user || !*user || std::getenv("CORVELLA_TEST_PRIVATE_HOME")) return;
        const std::string models = std::string(user) + "/.cache/corvella-models";
        ::setenv("CORVELLA_BENCH_MODELS", models.c_str(), 0);
        ::setenv("CORVELLA_ASR_BENCH_ROOT", models.c_str(), 0);
    }
};

struct BenchHome : ModelsFolderKept {
    testsupport::PrivateProcessHome home;
};

// Made before, and removed after, every other static of the program.
__attribute__((init_priority(101))) BenchHome home;

}  // namespace
