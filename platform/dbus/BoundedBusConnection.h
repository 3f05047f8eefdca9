#pragma once

#include <QByteArray>
#include <chrono>
#include <optional>

struct DBusConnection;
struct DBusMessage;

namespace platform::dbus {

// A connection of our own to a bus, each step of which waits at most until one deadline. libdbus's calls
// wait 25 s, and its handshake, which a call made before it ended waits for, has no bound at all: a bus
// that takes the connection and never answers (a stopped daemon) would hold the thread for good. Never
// libdbus's shared connection either: libdbus ends the process when a shared connection closes.
class BoundedBusConnection {
public:
    using Clock = std::chrono::steady_clock;

    BoundedBusConnection() = default;
    BoundedBusConnection(const BoundedBusConnection&) = delete;
    BoundedBusConnection& operator=(const BoundedBusConnection&) = delete;
    ~BoundedBusConnection();

    // Connected once the bus answered Hello: a socket that takes the connection is not yet a bus.
    bool open(const QByteArray& address, Clock::time_point deadline, QByteArray& problem);
    // Sends `message` (taken) and waits for the reply until the deadline; none on an error or when late.
    DBusMessage* call(DBusMessage* message, Clock::time_point deadline, QByteArray& problem);
    // Whether the last step failed for want of an answer in time, as with a bus or service that hangs,
    // rather than for a refusal or an error, which come at once.
    bool unanswered() const { return unanswered_; }

private:
    DBusConnection* connection_ = nullptr;
    bool unanswered_ = false;
};

// Every connection of this process is registered with its bus (Hello) by a call of our own that replaces
// libdbus's: it holds no lock of libdbus's while it waits, and waits at most a bound, the handshake included.
class BusRegistration {
public:
    using Clock = BoundedBusConnection::Clock;
    // As long as libdbus's own calls wait.
    static constexpr std::chrono::milliseconds defaultTimeout{25'000};

    // The bound of every registration in the process from now on.
    static void setTimeout(std::chrono::milliseconds timeout);
    // While it lives, the calling thread's registrations end by `deadline`.
    class Deadline {
    public:
        explicit Deadline(Clock::time_point deadline);
        ~Deadline();
        Deadline(const Deadline&) = delete;
        Deadline& operator=(const Deadline&) = delete;

    private:
        std::optional<Clock::time_point> before_;
    };
    // Whether the calling thread's last registration failed for want of an answer in time.
    static bool lastUnanswered();
};

}  // namespace platform::dbus
