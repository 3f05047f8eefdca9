#pragma once

#include <QByteArray>
#include <chrono>

typedef struct _AtspiEvent AtspiEvent;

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

// The bus found at `places` when it answers as a bus within `timeout`, and its registry too, else why not.
struct Reach {
    QByteArray address;
    QByteArray problem;
    // Not found because something named (the bus, its registry, the session bus or org.a11y.Bus on it)
    // took the question and did not answer in time, as one that hangs does; a refusal comes at once.
    bool unanswered = false;
};

// Blocks the calling thread for at most about `timeout`.
Reach find(const Places& places, std::chrono::milliseconds timeout);

// Whether libatspi is connected and may be called. Until it is, the bus is looked for on a worker
// thread, again at most once per `recheck interval` while it is not found (it may come later); this
// waits at most `wait` for a look under way.
bool ready(std::chrono::milliseconds wait);
// Starts a look without waiting for it, so that the first `ready` finds its answer.
void checkSoon();

// Called with each focus change on the interface thread (GLib's default context) once connected; the
// event is libatspi's. Registered with the bus as part of connecting, on the look's thread: the registry's
// answer to that has no time-out of libatspi's.
using FocusListener = void (*)(const AtspiEvent* event);
void addFocusListener(FocusListener listener);

// Qt's accessibility bridge connects to the bus on the interface thread, without a bound, the first time
// anything asks whether accessibility is active (a widget named, a window shown), and without
// AT_SPI_BUS_ADDRESS asks org.a11y.Bus on the session bus first, 25 s a question. Called once before the
// application object: looks for the bus and waits for the look, at most its bound, and makes the bridge's
// connection to the bus found, which the bridge then takes. When what is named does not answer in that time
// (a bus that answered the look may take a new connection and say nothing more), the bridge gets a
// connection that failed instead and stays inactive, nothing more is looked for in this run, and the log
// says so once; true then.
bool keepToolkitOffASilentBus();

void setRecheckIntervalForTesting(std::chrono::milliseconds interval);

}  // namespace platform::AccessibilityBus
