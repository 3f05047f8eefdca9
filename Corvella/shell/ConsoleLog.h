#pragma once

namespace corvella {

// While alive, the application's log lines go to the standard error the process had when it was
// made, through a descriptor of their own. A model load points descriptor 2 at /dev/null for
// seconds to quiet the runtime's console, and lines that other threads log meanwhile must not
// vanish with it.
class ConsoleLog {
public:
    ConsoleLog();
    ~ConsoleLog();
    ConsoleLog(const ConsoleLog&) = delete;
    ConsoleLog& operator=(const ConsoleLog&) = delete;

    // The descriptor the lines go to; -1 when standard error was closed.
    int descriptor() const;
};

}  // namespace corvella
