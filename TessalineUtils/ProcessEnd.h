#pragma once

namespace tessaline::ProcessEnd {

// Work that cannot be stopped (a library loading inside its own initialisation) is left running when
// the application quits, so that the quit need not wait for it. The process then ends without the exit
// handlers of its libraries and statics, which that work may still be using: `endIfWorkLeftRunning`.
void leaveWorkRunning();
bool isWorkLeftRunning();
// Once the application has quit and saved what it holds: with work left running, ends the process
// with `code` through std::quick_exit (its handlers only, stdio flushed first); returns otherwise.
void endIfWorkLeftRunning(int code);

// Tests: forgets work left running in this process.
void resetForTests();

}  // namespace tessaline::ProcessEnd
