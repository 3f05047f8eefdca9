#include "platform/dbus/BoundedBusConnection.h"

#include <dbus/dbus.h>

#include <algorithm>
#include <climits>

namespace platform::dbus {

namespace {

int millisecondsLeft(BoundedBusConnection::Clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - BoundedBusConnection::Clock::now()).count();
    return int(std::clamp<long long>(left, 0, INT_MAX));
}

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
    while (!dbus_connection_get_is_authenticated(connection_)) {
        const int ms = millisecondsLeft(deadline);
        if (ms == 0 || !dbus_connection_read_write(connection_, std::min(ms, 100))) {
            unanswered_ = ms == 0;
            problem = "no bus at " + address + ": " + (ms == 0 ? "it did not answer" : "it closed the connection");
            return false;
        }
    }
    DBusMessage* hello = dbus_message_new_method_call(DBUS_SERVICE_DBUS, DBUS_PATH_DBUS, DBUS_INTERFACE_DBUS, "Hello");
    DBusMessage* reply = call(hello, deadline, problem);
    if (!reply) {
        problem = "no bus at " + address + ": " + problem;
        return false;
    }
    dbus_message_unref(reply);
    return true;
}

DBusMessage* BoundedBusConnection::call(DBusMessage* message, Clock::time_point deadline, QByteArray& problem) {
    unanswered_ = false;
    if (!message) return nullptr;
    const int ms = millisecondsLeft(deadline);
    DBusMessage* reply = nullptr;
    if (ms > 0) {
        DBusError error;
        dbus_error_init(&error);
        reply = dbus_connection_send_with_reply_and_block(connection_, message, ms, &error);
        if (!reply) {
            problem = error.message ? QByteArray(error.message) : QByteArray("no reply");
            // Told by the error, not the clock: libdbus may give up on the wait with time still left.
            unanswered_ =
                dbus_error_has_name(&error, DBUS_ERROR_NO_REPLY) || dbus_error_has_name(&error, DBUS_ERROR_TIMEOUT);
        }
        dbus_error_free(&error);
    } else {
        problem = "no time left";
        unanswered_ = true;
    }
    dbus_message_unref(message);
    return reply;
}

}  // namespace platform::dbus
