#pragma once

#include "TessalineUtils/PoolJob.h"

#include <utility>

namespace corvella {

// Threads of their own for keyring reads: a read may wait on an unlock prompt, which would hold the
// interface, or a thread of the shared pool, as long.
QThreadPool& keyringReaders();

// Runs `read` on one of them and resumes the caller on its own thread with its value.
template <typename F>
auto readFromKeyring(F read) {
    return tessaline::runOnPool(keyringReaders(), std::move(read));
}

}  // namespace corvella
