#include "platform/diagnostics/ExitLog.h"
#include "platform/display/DisplayLoss.h"
#include "platform/keys/KeySynthesizer.h"
#include "platform/workspace/Workspace.h"
#include "tests/support/XServer.h"

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QProcess>
#include <signal.h>
#include <unistd.h>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <semaphore>
#include <thread>

#include <qcoro/qcorotask.h>

#include <X11/Xlib.h>
#include <xcb/xcb.h>

using namespace platform;
namespace ExitLog = platform::diagnostics::ExitLog;

namespace {

class DisplayLossDeath : public ::testing::Test {
public:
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

// A program started on a server of its own, which is taken away once the program says "running".
struct LossRun {
    QProcess::ExitStatus status = QProcess::CrashExit;
    int code = -1;
    QByteArray out, log;
};
LossRun loseDisplayUnder(const QString& program, const QStringList& arguments = {}) {
    XServer server;
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    LossRun run;
    if (!process.waitForStarted(10000)) return run;
    while (!process.canReadLine() && process.waitForReadyRead(20000)) {
    }
    if (process.readLine() != "running\n") {
        run.log = process.readAllStandardError();
        return run;
    }
    server.end();
    if (!process.waitForFinished(30000)) process.kill();
    process.waitForFinished();
    run.status = process.exitStatus();
    run.code = process.exitCode();
    run.out = process.readAllStandardOutput();
    run.log = process.readAllStandardError();
    return run;
}

}  // namespace

// A display that does not answer (stopped, hung) holds a connection's closing for good: in a quit that is
// past its grace, so the quit leaves the connection open instead, and says so.
TEST_F(DisplayLossDeath, AQuitLeavesOpenAConnectionToADisplayThatDoesNotAnswer) {
    EXPECT_EXIT(
        {
            start();
            XServer server;
            Display* display = XOpenDisplay(nullptr);
            if (!display) std::exit(82);
            DisplayLoss::watch(display);
            server.stop();
            ExitLog::askToQuit("the test quits");
            DisplayLoss::close(display);
            std::fputs("left open\n", stderr);
            server.resume();
            server.end();
            std::exit(0);
        },
        testing::ExitedWithCode(0),
        "the display does not answer; the quit leaves its connections to it open\n(.*\n)?left open\n");
}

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

// The display going away while a long dictation is typed, a third of it Cyrillic: the spare keycodes
// it is typed on are remapped again and again, with round trips and waits between. The typing stops,
// says it did not send the text (the caller then keeps it another way), and nothing crashes.
static void typeWhileTheDisplayGoes(int asked) {
    XServer server;
    int argc = 1;
    char name[] = "typing";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    QString text;
    const QString latin = QStringLiteral("the quick brown fox jumps over the lazy dog ");
    for (int i = 0; i < 1200; ++i) text += i % 3 == 2 ? QChar(0x0410 + (i / 3) % 64) : latin[i % latin.size()];
    // Taken away as the first spare keycode is remapped: most of the text is still to come.
    std::binary_semaphore watching{0};
    std::thread watcher([&] {
        xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
        free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
        watching.release();
        while (xcb_generic_event_t* event = xcb_wait_for_event(connection)) {
            const bool remapped = (event->response_type & 0x7f) == XCB_MAPPING_NOTIFY;
            free(event);
            if (remapped) break;
        }
        server.kill();
        xcb_disconnect(connection);
    });
    watching.acquire();
    auto& keys = KeySynthesizer::shared();
    if (!keys.isAvailable()) std::exit(82);
    const bool typed = QCoro::waitFor(keys.typeText(text));
    watcher.join();
    if (typed) std::exit(83);
    if (!DisplayLossDeath::quitAsked(asked)) std::exit(84);
    std::fputs("typing stopped\n", stderr);
    std::exit(0);
}

TEST_F(DisplayLossDeath, TypingStopsAndFailsWhenTheDisplayGoesAwayMidway) {
    EXPECT_EXIT(typeWhileTheDisplayGoes(start()), testing::ExitedWithCode(0),
                "asked to quit: the display was lost\n(.*\n)*typing stopped\n");
}

// Qt's connection, lost with one of the program's own on a worker: Qt ends the process on the first
// turn of its event loop after the loss, and Xlib on the worker's next call, two threads running the
// exit handlers at once. Asked to quit instead, the program quits as SIGTERM makes it.
TEST(DisplayLoss, QtsConnectionAndAWorkersAskToQuitOnceAndTheEventLoopEndsNormally) {
    for (int run = 0; run < 3; ++run) {
        SCOPED_TRACE(run);
        const LossRun ended = loseDisplayUnder(QStringLiteral(CORVELLA_DISPLAY_LOSS_PROGRAM));
        EXPECT_EQ(ended.status, QProcess::NormalExit) << ended.log.constData();
        EXPECT_EQ(ended.code, 0) << ended.log.constData();
        EXPECT_EQ(ended.out, "quitting: the display was lost\nthe event loop ended with code 0\n");
        EXPECT_EQ(ended.log.count("asked to quit: the display was lost"), 1) << ended.log.constData();
        EXPECT_FALSE(ended.log.contains("connection broke")) << ended.log.constData();
    }
}

// Each X client of the application on Qt's connection, used on after its display is lost as a quit may use
// it (a dictation ending in the middle of it), and Qt's own (the windows a launch still under way shows):
// nothing more is sent on the connection, whose request buffer Xlib no longer empties (it would crash, or
// tell on standard error), and the clipboard takes nothing that nobody could paste.
TEST(DisplayLoss, QtsConnectionsClientsStopAtTheLoss) {
    struct Case {
        const char* client;
        const char* said;
    };
    const Case cases[] = {
        {"panel", "the panel was used\n"},
        {"hints", "the hints were written\n"},
        {"tray", "a tray was seen: no\n"},
        {"clipboard", "the clipboard took the text: no; it holds: \"\"\n"},
        {"windows", "the windows were shown\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.client);
        const LossRun ended =
            loseDisplayUnder(QStringLiteral(CORVELLA_DISPLAY_CLIENTS_PROGRAM), {QString::fromLatin1(c.client)});
        EXPECT_EQ(ended.status, QProcess::NormalExit) << ended.log.constData();
        EXPECT_EQ(ended.code, 0) << ended.log.constData();
        EXPECT_EQ(ended.out.toStdString(), std::string(c.said) + "the event loop ended with code 0\n");
        EXPECT_FALSE(ended.log.contains("Xlib:")) << ended.log.constData();
    }
}

// The display stopped (hung) as the quit is asked, while the main thread waits on it there (Qt making a
// window, a round trip of ours on Qt's connection), or with a window to take down after the quit: the quit goes
// on without the display and ends with its own status, with no grace to end it otherwise. The tray icon's look
// for a tray, made every few seconds, does not wait for the display at all.
TEST(DisplayLoss, AQuitOnAStoppedDisplayEndsWithItsOwnStatus) {
    struct Case {
        const char* stage;
        const char* begun;  // the program's line once the main thread is on the stopped display; none: idle
        const char* done;
        bool doneBeforeTheQuit;
    };
    const Case cases[] = {
        {"window", "making a window\n", "the window was made\n", false},
        {"xlib", "asking the display\n", "asked\n", false},
        {"tray", "looking for the tray\n", "the tray was looked at\n", true},
        {"teardown", "", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stage);
        XServer server;
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        process.setProcessEnvironment(environment);
        process.start(QStringLiteral(CORVELLA_DISPLAY_STOPPED_PROGRAM), {QString::fromLatin1(c.stage)});
        ASSERT_TRUE(process.waitForStarted(10000));
        const auto line = [&process] {
            while (!process.canReadLine() && process.waitForReadyRead(20000)) {
            }
            return process.readLine();
        };
        QByteArray out = line();
        ASSERT_EQ(out, "running\n") << process.readAllStandardError().constData();
        server.stop();
        if (*c.begun) {
            process.write("go\n");
            process.waitForBytesWritten(10000);
            out += line();
            if (c.doneBeforeTheQuit) {
                const QByteArray done = line();
                EXPECT_EQ(done.toStdString(), c.done) << "held on the stopped display";
                out += done;
            }
        }
        ::kill(static_cast<pid_t>(process.processId()), SIGTERM);
        // Far above the quit's time: held on the display, it never ends.
        const bool ended = process.waitForFinished(30000);
        if (!ended) {
            process.kill();
            process.waitForFinished();
        }
        server.resume();
        out += process.readAllStandardOutput();
        const QByteArray log = process.readAllStandardError();
        EXPECT_TRUE(ended) << log.constData();
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit) << log.constData();
        EXPECT_EQ(process.exitCode(), 0) << log.constData();
        EXPECT_EQ(out.toStdString(), std::string("running\n") + c.begun + c.done +
                                         "the quit goes on without the display\nthe event loop ended with code 0\n")
            << log.constData();
    }
}

// An X server whose last client leaves resets and closes the connections made meanwhile. The check that a
// display is there holds its connection until the application has its own, so that the server, with
// nobody else on it, does not reset between the two.
TEST(DisplayProbe, TheServerKeepsItsStateBetweenTheCheckAndTheApplicationsConnection) {
    XServer server;
    ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    ASSERT_TRUE(Workspace::displayReachable());
    // What a reset forgets: a name the server was told.
    Display* other = XOpenDisplay(nullptr);
    ASSERT_NE(other, nullptr);
    XInternAtom(other, "CORVELLA_PROBE_MARK", False);
    XCloseDisplay(other);
    ::usleep(500'000);  // time enough for a reset
    Display* application = XOpenDisplay(nullptr);
    ASSERT_NE(application, nullptr);
    EXPECT_NE(XInternAtom(application, "CORVELLA_PROBE_MARK", True), Atom(None));
    Workspace::releaseDisplayProbe();
    XCloseDisplay(application);
}
