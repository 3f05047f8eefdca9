#pragma once

class QThreadPool;

namespace tessaline {

// The threads of our own long jobs (reading the library, folding it for search, parsing a page, a lookup
// that may wait). Qt's shared pool is left to Qt: its software drawing splits a frame's fills over that
// pool and waits for them on the interface thread, which our jobs there held for seconds. Never destroyed.
QThreadPool& longJobs();

}  // namespace tessaline
