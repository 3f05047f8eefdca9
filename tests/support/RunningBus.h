#pragma once

#include <QByteArray>
#include <QProcess>

namespace testsupport {

// A bus daemon of the test's own, standing in for the session's or the system's.
class RunningBus {
public:
    RunningBus() {
        daemon_.start(QStringLiteral("dbus-daemon"),
                      {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
        if (daemon_.waitForStarted(10'000) && daemon_.waitForReadyRead(20'000)) address_ = daemon_.readLine().trimmed();
    }
    ~RunningBus() {
        daemon_.kill();
        daemon_.waitForFinished(10'000);
    }
    const QByteArray& address() const { return address_; }
    qint64 pid() const { return daemon_.processId(); }

private:
    QProcess daemon_;
    QByteArray address_;
};

}  // namespace testsupport
