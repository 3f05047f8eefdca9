#pragma once

#include <QString>
#include <chrono>

namespace platform::dbus {

// A session bus of the application's own for a session that has none. Without one, the first library
// that asks for the session bus (Qt's, GLib's) has libdbus autolaunch "dbus-launch", whose bus daemon
// then outlives the application. Here the daemon is a child of this process, a session bus listening in
// the process's private folder that starts no services, and it ends when `end` is called or this process
// ends in any way.
class PrivateSessionBus {
public:
    // How long the session's bus has to answer a connection before it counts as missing.
    static constexpr std::chrono::milliseconds answerTimeout{3000};

    // Starts the bus and sets DBUS_SESSION_BUS_ADDRESS when no session bus is named or found, or the one
    // named takes connections and does not answer them within `answerTimeout` (it says so in the log);
    // call before anything reads that variable (before the application object). True when it started one.
    // When none can be started (no dbus-daemon), the variable names a bus that is not there, so none is
    // autolaunched.
    static bool startIfMissing();
    // Whether the session has a bus of its own: an address is given that this process did not put there,
    // or the user's runtime folder holds the "bus" socket libdbus tries before it autolaunches one.
    static bool sessionBusNamed();
    // The session bus's address as libdbus finds it: the variable, else that socket; empty for none.
    static QByteArray sessionBusAddress();
    // Ends the bus started here, if any, and waits for it briefly.
    static void end();
    // The daemon's process id while one runs, else 0.
    static qint64 processId();
};

}  // namespace platform::dbus
