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
    if (ms == 0) {
        problem = "no time left";
        unanswered_ = true;
        dbus_message_unref(message);
        return nullptr;
    }
    DBusPendingCall* pending = nullptr;
    const bool sent = dbus_connection_send_with_reply(connection_, message, &pending, ms) && pending;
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
        unanswered_ = true;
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
    unanswered_ = fromNobody && dbus_connection_get_is_connected(connection_) &&
                  (dbus_error_has_name(&error, DBUS_ERROR_NO_REPLY) || dbus_error_has_name(&error, DBUS_ERROR_TIMEOUT));
    dbus_error_free(&error);
    dbus_message_unref(reply);
    return nullptr;
}

}  // namespace platform::dbus
