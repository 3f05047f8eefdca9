// Loaded by a test in place of a large library: its constructor holds the dynamic loader's lock, as
// a speech backend's do for seconds on a busy machine. It tells the descriptor in
// CORVELLA_TEST_ENTERED_FD that it runs, then waits for a byte on the one in CORVELLA_TEST_RELEASE_FD.
#include <cstdlib>
#include <unistd.h>

namespace {

__attribute__((constructor)) void holdTheLoader() {
    const char* entered = std::getenv("CORVELLA_TEST_ENTERED_FD");
    const char* release = std::getenv("CORVELLA_TEST_RELEASE_FD");
    if (!entered || !release) return;
    char byte = 1;
    if (::write(std::atoi(entered), &byte, 1) != 1) return;
    while (::read(std::atoi(release), &byte, 1) < 0) {
    }
}

}  // namespace
