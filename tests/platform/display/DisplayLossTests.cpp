#include "platform/diagnostics/ExitLog.h"
#include "platform/display/DisplayLoss.h"

#include <gtest/gtest.h>
#include <QProcess>
#include <unistd.h>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include <X11/Xlib.h>

using namespace platform;
namespace ExitLog = platform::diagnostics::ExitLog;

namespace {

// An X server of the test's own, to be taken away as a crash or a logout does.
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
    void end() {
        server_.kill();
        server_.waitForFinished(10000);
    }

private:
    QProcess server_;
};

class DisplayLossDeath : public ::testing::Test {
protected:
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
    // The log on standard error, and quitting taken as the application takes it.
    static int start() {
        ExitLog::install(STDERR_FILENO);
        return ExitLog::quitOnSignals(0);
    }
    static bool quitAsked(int asked) {
        std::uint64_t count = 0;
        return ::read(asked, &count, sizeof count) == sizeof count && count == 1;
    }
};

}  // namespace

// A worker's own connection: the thread that notices the loss asks to quit and carries on.
TEST_F(DisplayLossDeath, AWorkersConnectionAsksToQuitInsteadOfEndingTheProcess) {
    EXPECT_EXIT(
        {
            const int asked = start();
            XServer server;
            Display* display = XOpenDisplay(nullptr);
            if (!display) std::exit(82);
            DisplayLoss::watch(display);
            server.end();
            std::thread([display] {
                // Ends the process with Xlib's own handlers.
                XSync(display, False);
                XPending(display);
                XSync(display, False);
            }).join();
            if (!DisplayLoss::lost(display) || !quitAsked(asked)) std::exit(83);
            XCloseDisplay(display);
            std::fputs("carried on\n", stderr);
            std::exit(0);
        },
        testing::ExitedWithCode(0), "asked to quit: the display was lost\n(.*\n)?carried on\n");
}

// Qt's connection, lost with one of the program's own on a worker: Qt ends the process on the first
// turn of its event loop after the loss, and Xlib on the worker's next call, two threads running the
// exit handlers at once. Asked to quit instead, the program quits as SIGTERM makes it.
TEST(DisplayLoss, QtsConnectionAndAWorkersAskToQuitOnceAndTheEventLoopEndsNormally) {
    for (int run = 0; run < 3; ++run) {
        SCOPED_TRACE(run);
        XServer server;
        QProcess program;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        program.setProcessEnvironment(environment);
        program.start(QStringLiteral(CORVELLA_DISPLAY_LOSS_PROGRAM), {});
        ASSERT_TRUE(program.waitForStarted(10000));
        while (!program.canReadLine() && program.waitForReadyRead(20000)) {
        }
        ASSERT_EQ(program.readLine(), "running\n");
        server.end();
        ASSERT_TRUE(program.waitForFinished(30000));
        const QByteArray log = program.readAllStandardError();
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << log.constData();
        EXPECT_EQ(program.exitCode(), 0) << log.constData();
        EXPECT_EQ(program.readAllStandardOutput(),
                  "quitting: the display was lost\nthe event loop ended with code 0\n");
        EXPECT_EQ(log.count("asked to quit: the display was lost"), 1) << log.constData();
        EXPECT_FALSE(log.contains("connection broke")) << log.constData();
    }
}
