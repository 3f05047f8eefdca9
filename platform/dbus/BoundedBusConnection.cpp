#include "platform/dbus/BoundedBusConnection.h"

#include <dbus/dbus.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <optional>

namespace platform::dbus {

namespace {

int millisecondsLeft(BoundedBusConnection::Clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - BoundedBusConnection::Clock::now()).count();
    return int(std::clamp<long long>(left, 0, INT_MAX));
}

}  // namespace

namespace {

// A call on `connection`, waited for until the deadline.
DBusMessage* callOn(DBusConnection* connection, DBusMessage* message, BoundedBusConnection::Clock::time_point deadline,
                    QByteArray& problem, bool& unanswered) {
    unanswered = false;
    if (!message) return nullptr;
    const int ms = millisecondsLeft(deadline);
    if (ms == 0) {
        problem = "no time left";
        unanswered = true;
        dbus_message_unref(message);
        return nullptr;
    }
    DBusPendingCall* pending = nullptr;
    const bool sent = dbus_connection_send_with_reply(connection, message, &pending, ms) && pending;
    dbus_message_unref(message);
    if (!sent) {
        problem = "the connection is closed";
        return nullptr;
    }
    dbus_pending_call_block(pending);
    DBusMessage* reply = dbus_pending_call_steal_reply(pending);
    dbus_pending_call_unref(pending);
    if (!reply) {
        problem = "no reply";
        unanswered = true;
        return nullptr;
    }
    if (dbus_message_get_type(reply) != DBUS_MESSAGE_TYPE_ERROR) return reply;
    DBusError error;
    dbus_error_init(&error);
    dbus_set_error_from_message(&error, reply);
    problem = error.message ? QByteArray(error.message) : QByteArray("an error");
    // Told by the error, not the clock: libdbus may give up on the wait with time still left. Only libdbus's
    // own NoReply (time ran out) is silence; it comes from nobody. The bus's, sent at once when the service it
    // was meant for went without answering (a launcher that crashed), is a failure to look again at; and a
    // connection that closed answered too.
    const bool fromNobody = dbus_message_get_sender(reply) == nullptr;
    unanswered = fromNobody && dbus_connection_get_is_connected(connection) &&
                 (dbus_error_has_name(&error, DBUS_ERROR_NO_REPLY) || dbus_error_has_name(&error, DBUS_ERROR_TIMEOUT));
    dbus_error_free(&error);
    dbus_message_unref(reply);
    return nullptr;
}

// The handshake and the bus's welcome (Hello) on a new connection, each waited for until the deadline; the
// unique name the bus gave, or empty with why not.
QByteArray welcome(DBusConnection* connection, BoundedBusConnection::Clock::time_point deadline, QByteArray& problem,
                   bool& unanswered) {
    unanswered = false;
    while (!dbus_connection_get_is_authenticated(connection)) {
        const int ms = millisecondsLeft(deadline);
        if (ms == 0 || !dbus_connection_read_write(connection, std::min(ms, 100))) {
            unanswered = ms == 0;
            problem = ms == 0 ? "it did not answer" : "it closed the connection";
            return {};
        }
    }
    DBusMessage* hello = dbus_message_new_method_call(DBUS_SERVICE_DBUS, DBUS_PATH_DBUS, DBUS_INTERFACE_DBUS, "Hello");
    DBusMessage* reply = callOn(connection, hello, deadline, problem, unanswered);
    if (!reply) return {};
    const char* name = nullptr;
    DBusError error;
    dbus_error_init(&error);
    QByteArray welcomed;
    if (dbus_message_get_args(reply, &error, DBUS_TYPE_STRING, &name, DBUS_TYPE_INVALID) && name && *name)
        welcomed = name;
    else
        problem = "it gave no name";
    dbus_error_free(&error);
    dbus_message_unref(reply);
    return welcomed;
}

std::atomic<long long> registrationTimeoutMs{BusRegistration::defaultTimeout.count()};
thread_local std::optional<BoundedBusConnection::Clock::time_point> registrationDeadline;
thread_local bool lastRegistrationUnanswered = false;

}  // namespace

BoundedBusConnection::~BoundedBusConnection() {
    if (!connection_) return;
    dbus_connection_close(connection_);
    dbus_connection_unref(connection_);
}

bool BoundedBusConnection::open(const QByteArray& address, Clock::time_point deadline, QByteArray& problem) {
    unanswered_ = false;
    DBusError error;
    dbus_error_init(&error);
    connection_ = dbus_connection_open_private(address.constData(), &error);
    if (!connection_) {
        problem = "cannot connect to " + address + ": " + error.message;
        dbus_error_free(&error);
        return false;
    }
    dbus_connection_set_exit_on_disconnect(connection_, FALSE);
    if (welcome(connection_, deadline, problem, unanswered_).isEmpty()) {
        problem = "no bus at " + address + ": " + problem;
        return false;
    }
    return true;
}

DBusMessage* BoundedBusConnection::call(DBusMessage* message, Clock::time_point deadline, QByteArray& problem) {
    return callOn(connection_, message, deadline, problem, unanswered_);
}

void BusRegistration::setTimeout(std::chrono::milliseconds timeout) {
    registrationTimeoutMs.store(timeout.count());
}

BusRegistration::Deadline::Deadline(Clock::time_point deadline) : before_(registrationDeadline) {
    registrationDeadline = deadline;
}

BusRegistration::Deadline::~Deadline() {
    registrationDeadline = before_;
}

bool BusRegistration::lastUnanswered() {
    return lastRegistrationUnanswered;
}

}  // namespace platform::dbus

// libdbus's own registration with a bus holds the one lock of the library that every connection's
// registration takes (Qt's session bus's too) while it waits for the bus's welcome, and its handshake before
// that has no bound at all: an accessibility bus that took libatspi's connection and never answered stopped
// the session bus for good, and with it the launch. This one, which every library in the process calls in its
// place, holds no lock while it waits, and waits at most BusRegistration's bound. As libdbus's, it lets an
// already registered connection be registered again, and sets the name with libdbus's own call made for this.
extern "C" __attribute__((visibility("default"))) dbus_bool_t dbus_bus_register(DBusConnection* connection,
                                                                               DBusError* error) {
    using namespace platform::dbus;
    if (dbus_bus_get_unique_name(connection)) return TRUE;
    const auto deadline = registrationDeadline.value_or(
        BoundedBusConnection::Clock::now() + std::chrono::milliseconds(registrationTimeoutMs.load()));
    QByteArray problem;
    bool unanswered = false;
    const QByteArray name = welcome(connection, deadline, problem, unanswered);
    lastRegistrationUnanswered = name.isEmpty() && unanswered;
    if (name.isEmpty()) {
        // Ended, so that the caller's unref does not end the process: Qt drops a connection whose registration
        // failed without closing it, which libdbus takes as a fatal fault while the connection is up.
        if (int fd = -1; dbus_connection_get_socket(connection, &fd) && fd >= 0) {
            ::shutdown(fd, SHUT_RDWR);
            dbus_connection_read_write(connection, 0);
        }
        dbus_set_error(error, unanswered ? DBUS_ERROR_TIMEOUT : DBUS_ERROR_FAILED, "the bus did not welcome us: %s",
                       problem.constData());
        return FALSE;
    }
    if (!dbus_bus_set_unique_name(connection, name.constData())) {
        dbus_set_error(error, DBUS_ERROR_NO_MEMORY, "no memory for the bus's name");
        return FALSE;
    }
    return TRUE;
}
