#include "platform/accessibility/AccessibilityBus.h"

#include "TessalineUtils/Logging.h"
#include "platform/accessibility/RootWindowProperty.h"
#include "platform/dbus/BoundedBusConnection.h"
#include "platform/dbus/BusAddress.h"
#include "platform/dbus/PrivateSessionBus.h"
#include "platform/display/DisplayLoss.h"

#include <QDBusConnection>
#include <QDBusError>
#include <QLoggingCategory>

// glib names a struct member `signals`, which Qt's keyword macro would rewrite.
#undef signals
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <atspi/atspi.h>
#include <dbus/dbus.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

Q_DECLARE_LOGGING_CATEGORY(lcAccessibilityBus)
CORVELLA_LOG(lcAccessibilityBus, "AccessibilityBus")

namespace platform::AccessibilityBus {

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// A bus launched on demand by the session bus can take a while on a busy machine.
constexpr auto lookTimeout = 3000ms;
// What libatspi's own connecting may add once the bus answered.
constexpr auto connectAllowance = 2000ms;
constexpr auto reportAllowance = 1000ms;

using dbus::BoundedBusConnection;

// The address the bus launcher leaves on the X root window.
QByteArray addressOnRootWindow(const QByteArray& displayName) {
    Display* display = XOpenDisplay(displayName.constData());
    if (!display) return {};
    DisplayLoss::watch(display);
    QByteArray address;
    if (DisplayLoss::usable(display)) {
        const Atom property = XInternAtom(display, "AT_SPI_BUS", True);
        if (property != None) address = rootWindowProperty(display, property, XA_STRING, 8, 1024).value_or(QByteArray());
    }
    XCloseDisplay(display);
    return address;
}

QByteArray addressFromSessionBus(const QByteArray& sessionBus, Clock::time_point deadline, Reach& reach) {
    QByteArray& problem = reach.problem;
    BoundedBusConnection session;
    if (!session.open(sessionBus, deadline, problem)) {
        problem = "the session bus does not answer (" + problem + ")";
        reach.unanswered = session.unanswered();
        return {};
    }
    DBusMessage* reply = session.call(
        dbus_message_new_method_call("org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress"), deadline, problem);
    if (!reply) {
        problem = "org.a11y.Bus gave no address (" + problem + ")";
        reach.unanswered = session.unanswered();
        return {};
    }
    const char* address = nullptr;
    DBusError error;
    dbus_error_init(&error);
    QByteArray out;
    if (dbus_message_get_args(reply, &error, DBUS_TYPE_STRING, &address, DBUS_TYPE_INVALID) && address)
        out = address;
    else
        problem = "org.a11y.Bus gave no address";
    dbus_error_free(&error);
    dbus_message_unref(reply);
    return out;
}

// The looks for the bus: at most one at a time, on a worker thread.
struct Looks {
    std::mutex mutex;
    std::condition_variable finished;
    bool running = false;
    Clock::time_point started{};
    std::optional<Clock::time_point> ended;
    std::chrono::milliseconds interval = 10s;
    QByteArray outcome, logged, problem;
    // The bus the last look found.
    QByteArray address;
    // The last look found a bus named that said nothing in time (it, its registry or org.a11y.Bus).
    bool unanswered = false;
    // Such a bus met at launch: nothing is looked for or connected to for the rest of the run.
    bool keptOff = false;
};

// Never destroyed: a look may still run while the process exits.
Looks& looks() {
    static auto* shared = new Looks;
    return *shared;
}

std::atomic<bool> connected{false};

struct FocusListeners {
    std::mutex mutex;
    std::vector<FocusListener> listeners;
};

FocusListeners& focusListeners() {
    static auto* shared = new FocusListeners;
    return *shared;
}

// On the thread that runs GLib's default context (the interface thread).
void tellFocusListeners(const AtspiEvent* event) {
    auto& f = focusListeners();
    std::vector<FocusListener> listeners;
    {
        std::lock_guard lock(f.mutex);
        listeners = f.listeners;
    }
    for (const FocusListener listener : listeners) listener(event);
}

void logLocked(Looks& l) {
    if (l.outcome == l.logged) return;
    qCInfo(lcAccessibilityBus).noquote() << "accessibility bus" << QString::fromUtf8(l.outcome);
    l.logged = l.outcome;
}

QByteArray newConnectionUnanswered(const QByteArray& address) {
    return "the bus at " + address + " did not answer a new connection in time";
}

void look() {
    Reach reach = find(Places::ofThisProcess(), lookTimeout);
    auto& l = looks();
    bool keptOff = false;
    Clock::time_point started;
    {
        std::lock_guard lock(l.mutex);
        keptOff = l.keptOff;
        started = l.started;
    }
    QByteArray outcome;
    bool up = false;
    if (reach.address.isEmpty()) {
        outcome = "not reachable: " + reach.problem + "; other applications are not read";
    } else if (!keptOff) {
        // libatspi connects anew: a bus that answered the look may take that connection and say nothing more.
        int init = 0;
        {
            const dbus::BusRegistration::Deadline bound(started + lookTimeout + connectAllowance);
            init = atspi_init();
        }
        if (init > 1 && dbus::BusRegistration::lastUnanswered()) {
            reach.problem = newConnectionUnanswered(reach.address);
            reach.unanswered = true;
        }
        up = init == 0;
        // A failed connection is taken back, so that a later look may connect; one made by someone
        // else (1) is left as it is, and not used: whether it holds a bus cannot be told.
        if (init > 1) atspi_exit();
        // Listening is part of connecting: the registry's answer to it is waited for without libatspi's
        // time-out (25 s), which here holds no caller.
        if (up) {
            auto* listener = atspi_event_listener_new_simple(tellFocusListeners, nullptr);
            atspi_event_listener_register(listener, "object:state-changed:focused", nullptr);
        }
        outcome = up                 ? "connected to " + reach.address
                  : reach.unanswered ? "not reachable: " + reach.problem + "; other applications are not read"
                                     : "the bus at " + reach.address + " refused libatspi";
    }
    std::lock_guard lock(l.mutex);
    if (up) connected.store(true, std::memory_order_release);
    l.running = false;
    l.ended = Clock::now();
    l.unanswered = reach.unanswered;
    l.problem = reach.problem;
    l.address = reach.address;
    if (!l.keptOff) l.outcome = outcome;
    l.finished.notify_all();
}

void startLocked(Looks& l) {
    if (l.running || l.keptOff || connected.load(std::memory_order_acquire)) return;
    if (l.ended && Clock::now() - *l.ended < l.interval) return;
    l.running = true;
    l.started = Clock::now();
    try {
        std::thread(look).detach();
    } catch (const std::system_error&) {
        l.running = false;
        l.ended = Clock::now();
        l.outcome = "not looked for: no thread";
    }
}

}  // namespace

Places Places::ofThisProcess() {
    Places places;
    places.address = qgetenv("AT_SPI_BUS_ADDRESS");
    // As libatspi: the root window only outside Wayland, on AT_SPI_DISPLAY or else DISPLAY's screen 0.
    if (!qEnvironmentVariableIsSet("WAYLAND_DISPLAY")) {
        if (qEnvironmentVariableIsSet("AT_SPI_DISPLAY")) {
            places.display = qgetenv("AT_SPI_DISPLAY");
        } else {
            places.display = qgetenv("DISPLAY");
            const qsizetype colon = places.display.lastIndexOf(':'), dot = places.display.lastIndexOf('.');
            if (colon >= 0 && dot > colon) places.display.truncate(dot);
        }
    }
    // Only a bus the session names: libdbus would start one for a session without.
    places.sessionBus = dbus::PrivateSessionBus::sessionBusAddress();
    return places;
}

Reach find(const Places& places, std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    Reach reach;
    QByteArray address = places.address;
    if (address.isEmpty() && !places.display.isEmpty()) address = addressOnRootWindow(places.display);
    if (address.isEmpty()) {
        if (places.sessionBus.isEmpty()) {
            reach.problem = "no session bus";
            return reach;
        }
        address = addressFromSessionBus(places.sessionBus, deadline, reach);
        if (address.isEmpty()) return reach;
    }
    BoundedBusConnection bus;
    if (!bus.open(address, deadline, reach.problem)) {
        reach.unanswered = bus.unanswered();
        return reach;
    }
    // libatspi's first word to the registry (its listening) waits 25 s for the answer, and Qt's bridge twice
    // as long: a registry that does not answer leaves the bus as good as missing. One that is not there is
    // told at once (an error), to them as here.
    DBusMessage* reply = bus.call(dbus_message_new_method_call("org.a11y.atspi.Registry", "/org/a11y/atspi/registry",
                                                               DBUS_INTERFACE_PEER, "Ping"),
                                  deadline, reach.problem);
    if (!reply && bus.unanswered()) {
        reach.problem = "the registry on " + address + " does not answer (" + reach.problem + ")";
        reach.unanswered = true;
        return reach;
    }
    if (reply) dbus_message_unref(reply);
    reach.problem.clear();
    reach.address = address;
    return reach;
}

bool ready(std::chrono::milliseconds wait) {
    if (connected.load(std::memory_order_acquire)) return true;
    auto& l = looks();
    std::unique_lock lock(l.mutex);
    startLocked(l);
    // A look that overran its bounds (a server that hangs) is not waited for again.
    if (l.running)
        l.finished.wait_until(lock, std::min(Clock::now() + wait, l.started + lookTimeout + connectAllowance),
                              [&] { return !l.running; });
    logLocked(l);
    return connected.load(std::memory_order_acquire);
}

void checkSoon() {
    auto& l = looks();
    std::lock_guard lock(l.mutex);
    startLocked(l);
}

void addFocusListener(FocusListener listener) {
    auto& f = focusListeners();
    std::lock_guard lock(f.mutex);
    f.listeners.push_back(listener);
}

namespace {

// The bridge's connection, made here and not by the bridge on the interface thread: it takes this one, which
// has the name it asks for. A bus that answered the look may take a new connection and say nothing more, and
// Qt makes every connection of the process on one thread, whose wait the interface thread's first look at the
// session bus would share. False when the bus did not answer it in time; a refusal is left for the bridge to
// meet as it would.
bool connectToolkit(const QByteArray& address, Clock::time_point deadline) {
    const auto bound = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    dbus::BusRegistration::setTimeout(std::max(bound, std::chrono::milliseconds(1)));
    const QDBusConnection made = QDBusConnection::connectToBus(QString::fromUtf8(address), QStringLiteral("a11y"));
    dbus::BusRegistration::setTimeout(dbus::BusRegistration::defaultTimeout);
    if (made.isConnected()) return true;
    if (made.lastError().name() == QLatin1StringView(DBUS_ERROR_TIMEOUT)) return false;
    QDBusConnection::disconnectFromBus(QStringLiteral("a11y"));
    return true;
}

}  // namespace

bool keepToolkitOffASilentBus() {
    auto& l = looks();
    {
        std::unique_lock lock(l.mutex);
        startLocked(l);
        // A moment past the bound of libatspi's connecting, for the look to tell how that ended.
        if (l.running)
            l.finished.wait_until(lock, l.started + lookTimeout + connectAllowance + reportAllowance,
                                  [&] { return !l.running; });
        if (!l.running && !l.unanswered) {
            if (!connected.load(std::memory_order_acquire) || connectToolkit(l.address, Clock::now() + connectAllowance)) {
                logLocked(l);
                return false;
            }
            l.problem = newConnectionUnanswered(l.address);
        }
        // Said once, with what it costs: no later look says anything.
        l.outcome = "not reachable: " + (l.running ? QByteArray("it did not answer in time") : l.problem) +
                    "; for this run, other applications are not read and screen readers do not read Corvella";
        l.keptOff = true;
        logLocked(l);
    }
    const QByteArray none = dbus::BusAddress::namingNoBus("no-accessibility-bus");
    // With the variable set, the bridge connects to the address it names and looks nowhere else: no
    // questions to org.a11y.Bus on the session bus (which may be what hangs), no root window. Children
    // get the environment as it was (OutsidePrograms).
    if (qEnvironmentVariableIsEmpty("AT_SPI_BUS_ADDRESS")) qputenv("AT_SPI_BUS_ADDRESS", none);
    // It connects under the name "a11y", and gets the connection of that name when one exists, whatever
    // the address: this one failed at once, and the bridge stays inactive.
    QDBusConnection::connectToBus(QString::fromUtf8(none), QStringLiteral("a11y"));
    return true;
}

void setRecheckIntervalForTesting(std::chrono::milliseconds interval) {
    auto& l = looks();
    std::lock_guard lock(l.mutex);
    l.interval = interval;
}

}  // namespace platform::AccessibilityBus
