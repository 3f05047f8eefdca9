#pragma once

#include <functional>

class QThreadPool;

namespace tessaline {

// The threads of our own long jobs that run at the usual priority: a lookup or a parse the interface waits
// on, a job that writes what the user keeps. Qt's shared pool is left to Qt: its software drawing splits a
// frame's fills over that pool and waits for them on the interface thread, which our jobs there held for
// seconds. The quit waits for these jobs (a job may write, or use what goes after it). Never destroyed.
QThreadPool& longJobs();

// The threads of our heavy jobs, which give way to the interface: a warm-up, folding the notes for search,
// the files of a library read (its caller, which the quit waits for, waits for them). Each thread gives way
// from its first job on (`asLongJob`) and runs nothing else: a thread without privileges cannot take back
// a priority it gave up, so on a shared pool the next job, one the interface waits on, ran lowered too.
// For the same reason a job here starts no job elsewhere: a thread it made would be born lowered.
// The quit needs nothing these jobs make and does not wait for them: a job here holds copies and what lives
// as long as the process, and hands its result back through `postToApplication`. One still running once
// the application is gone is left to finish, and the process then ends without exit handlers (ProcessEnd).
// Never destroyed.
QThreadPool& backgroundJobs();

// Called by each job of `backgroundJobs()` as it starts: the thread it runs on gives way from then on (a
// nice value of `longJobsNice`: a third of the share of a thread at the usual 0), so that where they share
// a core the interface's thread and the display server run first, and a launch's read of the library does
// not freeze its window. Does nothing on any other thread: one of `longJobs()`, a caller that works beside
// its jobs (a blocking map), the interface's thread itself. Linux only.
void asLongJob();
inline constexpr int longJobsNice = 5;

// From a job of `backgroundJobs()`: `back` runs on the application's thread, from its event loop. Once the
// application is being torn down it is dropped (answers false): what it would go back to is going.
bool postToApplication(std::function<void()> back);

// Called once the application's event loop has ended (its teardown): waits for `longJobs()`, drops the
// background jobs not started yet and leaves those running to finish on their own (ProcessEnd), so that
// the quit never waits for a warm-up or a fold. Answers how many were left running.
int endLongJobs();

}  // namespace tessaline
