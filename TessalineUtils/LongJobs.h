#pragma once

class QThreadPool;

namespace tessaline {

// The threads of our own long jobs (reading the library, folding it for search, parsing a page, a lookup
// that may wait). Qt's shared pool is left to Qt: its software drawing splits a frame's fills over that
// pool and waits for them on the interface thread, which our jobs there held for seconds. Never destroyed.
QThreadPool& longJobs();

// Called by a heavy job as it starts: the thread of `longJobs()` it runs on gives way from then on (a nice
// value of `longJobsNice`: a third of the share of a thread at the usual 0), so that where they share a core
// the interface's thread and the display server run first, and a launch's read of the library does not
// freeze its window. Does nothing on any other thread: a caller that works beside its jobs (a blocking
// map), the interface's thread itself. Linux only.
void asLongJob();
inline constexpr int longJobsNice = 5;

}  // namespace tessaline
