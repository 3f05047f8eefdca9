#pragma once

#include <QByteArray>
#include <chrono>

// The accessibility bus, as libatspi finds it. libatspi connects once; when that fails it still takes
// itself as connected, and its next call ends the process (g_error). Every use of libatspi goes
// through `ready`, which lets it connect only to a bus that answers.
namespace platform::AccessibilityBus {

// Where libatspi looks for the bus, in its order.
struct Places {
    // AT_SPI_BUS_ADDRESS: when set, the only place looked at.
    QByteArray address;
    // The X display whose root window names the bus (AT_SPI_BUS, left by the bus launcher); empty for none.
    QByteArray display;
    // The session bus whose org.a11y.Bus gives the address; empty when there is none (none is started).
    QByteArray sessionBus;

    static Places ofThisProcess();
};

// The bus found at `places` when it answers as a bus within `timeout`, else why not.
struct Reach {
    QByteArray address;
    QByteArray problem;
};

// Blocks the calling thread for at most about `timeout`.
Reach find(const Places& places, std::chrono::milliseconds timeout);

// Whether libatspi is connected and may be called. Until it is, the bus is looked for on a worker
// thread, again at most once per `recheck interval` while it is not found (it may come later); this
// waits at most `wait` for a look under way.
bool ready(std::chrono::milliseconds wait);
// Starts a look without waiting for it, so that the first `ready` finds its answer.
void checkSoon();

void setRecheckIntervalForTesting(std::chrono::milliseconds interval);

}  // namespace platform::AccessibilityBus
