#pragma once

#include <signal.h>
#include <QProcess>
#include <QString>
#include <cstdlib>

// An X server of the test's own (Xvfb), named in DISPLAY while it runs; to be taken away as a crash or a
// logout does.
class XServer {
public:
    XServer() {
        server_.start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"),
                                               QStringLiteral("-nolisten"), QStringLiteral("tcp")});
        if (!server_.waitForStarted(10000)) std::exit(80);
        while (!server_.canReadLine() && server_.waitForReadyRead(10000)) {
        }
        const QByteArray number = server_.readLine().trimmed();
        if (number.isEmpty()) std::exit(81);
        ::setenv("DISPLAY", (":" + number).constData(), 1);
    }
    ~XServer() { end(); }
    // Safe on any thread, unlike `end`.
    void kill() { ::kill(static_cast<pid_t>(server_.processId()), SIGKILL); }
    // Stopped as a hung server is: its clients' connections stay, with no answer on them.
    void stop() { ::kill(static_cast<pid_t>(server_.processId()), SIGSTOP); }
    void resume() { ::kill(static_cast<pid_t>(server_.processId()), SIGCONT); }
    void end() {
        server_.kill();
        server_.waitForFinished(10000);
    }

private:
    QProcess server_;
};
