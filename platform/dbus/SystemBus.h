#pragma once

namespace platform::dbus {

// The system's bus (logind, the network's state, the computer's name), as the interface thread reaches it.
class SystemBus {
public:
    // When the system's bus takes connections and does not answer them within the session bus's bound (a
    // stopped daemon), names a bus that is not there instead, and says so in the log: Qt's first
    // QDBusConnection::systemBus() would wait for it for good on the interface thread, and with it the
    // thread that makes every D-Bus connection of the process. One that refuses or is missing is told at
    // once and left as it is. Call before anything asks for the system bus.
    static void keepOffASilentBus();
};

}  // namespace platform::dbus
