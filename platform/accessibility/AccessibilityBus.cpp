#include "platform/accessibility/AccessibilityBus.h"

#include "TessalineUtils/Logging.h"
#include "platform/accessibility/RootWindowProperty.h"
#include "platform/dbus/PrivateSessionBus.h"
#include "platform/display/DisplayLoss.h"

#include <QLoggingCategory>

// glib names a struct member `signals`, which Qt's keyword macro would rewrite.
#undef signals
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <atspi/atspi.h>
#include <dbus/dbus.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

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

int millisecondsLeft(Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return int(std::clamp<long long>(left, 0, INT_MAX));
}

// A connection of our own, never libdbus's shared one: libdbus ends the process when a shared
// connection closes.
class BusConnection {
public:
    BusConnection() = default;
    BusConnection(const BusConnection&) = delete;
    BusConnection& operator=(const BusConnection&) = delete;
    ~BusConnection() {
        if (connection_) {
            dbus_connection_close(connection_);
            dbus_connection_unref(connection_);
        }
    }

    // Connected once the bus answered Hello: a socket that takes the connection is not yet a bus.
    bool open(const QByteArray& address, Clock::time_point deadline, QByteArray& problem) {
        DBusError error;
        dbus_error_init(&error);
        connection_ = dbus_connection_open_private(address.constData(), &error);
        if (!connection_) {
            problem = "cannot connect to " + address + ": " + error.message;
            dbus_error_free(&error);
            return false;
        }
        dbus_connection_set_exit_on_disconnect(connection_, FALSE);
        // A call made before the handshake ended waits for it without a time-out: a server that took
        // the connection and then stopped (a frozen daemon) would hold it for good.
        while (!dbus_connection_get_is_authenticated(connection_)) {
            const int ms = millisecondsLeft(deadline);
            if (ms == 0 || !dbus_connection_read_write(connection_, std::min(ms, 100))) {
                problem = "no bus at " + address + ": " + (ms == 0 ? "it did not answer" : "it closed the connection");
                return false;
            }
        }
        DBusMessage* hello =
            dbus_message_new_method_call(DBUS_SERVICE_DBUS, DBUS_PATH_DBUS, DBUS_INTERFACE_DBUS, "Hello");
        DBusMessage* reply = call(hello, deadline, problem);
        if (!reply) {
            problem = "no bus at " + address + ": " + problem;
            return false;
        }
        dbus_message_unref(reply);
        return true;
    }

    // Sends `message` (taken) and waits for the reply until the deadline; none on an error or when late.
    DBusMessage* call(DBusMessage* message, Clock::time_point deadline, QByteArray& problem) {
        if (!message) return nullptr;
        const int ms = millisecondsLeft(deadline);
        DBusMessage* reply = nullptr;
        if (ms > 0) {
            DBusError error;
            dbus_error_init(&error);
            reply = dbus_connection_send_with_reply_and_block(connection_, message, ms, &error);
            if (!reply) problem = error.message ? QByteArray(error.message) : QByteArray("no reply");
            dbus_error_free(&error);
        } else {
            problem = "no time left";
        }
        dbus_message_unref(message);
        return reply;
    }

private:
    DBusConnection* connection_ = nullptr;
};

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

QByteArray addressFromSessionBus(const QByteArray& sessionBus, Clock::time_point deadline, QByteArray& problem) {
    BusConnection session;
    if (!session.open(sessionBus, deadline, problem)) {
        problem = "the session bus does not answer (" + problem + ")";
        return {};
    }
    DBusMessage* reply = session.call(
        dbus_message_new_method_call("org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress"), deadline, problem);
    if (!reply) {
        problem = "org.a11y.Bus gave no address (" + problem + ")";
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
    QByteArray outcome, logged;
};

// Never destroyed: a look may still run while the process exits.
Looks& looks() {
    static auto* shared = new Looks;
    return *shared;
}

std::atomic<bool> connected{false};

void look() {
    const Reach reach = find(Places::ofThisProcess(), lookTimeout);
    QByteArray outcome;
    bool up = false;
    if (reach.address.isEmpty()) {
        outcome = "not reachable: " + reach.problem + "; other applications are not read";
    } else {
        const int init = atspi_init();
        up = init == 0;
        // A failed connection is taken back, so that a later look may connect; one made by someone
        // else (1) is left as it is, and not used: whether it holds a bus cannot be told.
        if (init > 1) atspi_exit();
        outcome = up ? "connected to " + reach.address : "the bus at " + reach.address + " refused libatspi";
    }
    auto& l = looks();
    std::lock_guard lock(l.mutex);
    if (up) connected.store(true, std::memory_order_release);
    l.running = false;
    l.ended = Clock::now();
    l.outcome = outcome;
    l.finished.notify_all();
}

void startLocked(Looks& l) {
    if (l.running || connected.load(std::memory_order_acquire)) return;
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
    places.sessionBus = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    if (places.sessionBus.isEmpty() && dbus::PrivateSessionBus::sessionBusNamed()) {
        char* path = dbus_address_escape_value(qgetenv("XDG_RUNTIME_DIR").append("/bus").constData());
        if (path) places.sessionBus = "unix:path=" + QByteArray(path);
        dbus_free(path);
    }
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
        address = addressFromSessionBus(places.sessionBus, deadline, reach.problem);
        if (address.isEmpty()) return reach;
    }
    BusConnection bus;
    if (bus.open(address, deadline, reach.problem)) reach.address = address;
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
    if (l.outcome != l.logged) {
        qCInfo(lcAccessibilityBus).noquote() << "accessibility bus" << QString::fromUtf8(l.outcome);
        l.logged = l.outcome;
    }
    return connected.load(std::memory_order_acquire);
}

void checkSoon() {
    auto& l = looks();
    std::lock_guard lock(l.mutex);
    startLocked(l);
}

void setRecheckIntervalForTesting(std::chrono::milliseconds interval) {
    auto& l = looks();
    std::lock_guard lock(l.mutex);
    l.interval = interval;
}

}  // namespace platform::AccessibilityBus
