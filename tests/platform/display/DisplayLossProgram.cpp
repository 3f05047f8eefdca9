// Waits for its display to go away: Qt's connection on the main thread, one of its own polled on a
// worker as the key tap does. Prints "running" once both are up, and how its event loop ended.
#include "platform/diagnostics/ExitLog.h"
#include "platform/display/DisplayLoss.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>
#include <QGuiApplication>
#include <QSocketNotifier>
#include <cstdint>
#include <cstdio>
#include <semaphore>
#include <thread>

#include <X11/Xlib.h>

namespace ExitLog = platform::diagnostics::ExitLog;

int main(int argc, char** argv) {
    ExitLog::install(STDERR_FILENO);
    const int asked = ExitLog::quitOnSignals(0);
    QGuiApplication app(argc, argv);
    platform::DisplayLoss::quitWhenLost();
    QSocketNotifier quit(asked, QSocketNotifier::Read);
    QObject::connect(&quit, &QSocketNotifier::activated, &app, [&quit] {
        quit.setEnabled(false);
        std::printf("quitting: %s\n", ExitLog::quitReason() ? ExitLog::quitReason() : "a signal");
        QCoreApplication::quit();
    });

    const int stop = eventfd(0, EFD_CLOEXEC);
    std::binary_semaphore ready{0};
    std::thread worker([stop, &ready] {
        Display* display = XOpenDisplay(nullptr);
        platform::DisplayLoss::watch(display);
        ready.release();
        if (!display) return;
        pollfd fds[2] = {{ConnectionNumber(display), POLLIN, 0}, {stop, POLLIN, 0}};
        while (!(fds[1].revents & POLLIN)) {
            while (XPending(display)) {
                XEvent event;
                XNextEvent(display, &event);
            }
            if (fds[0].revents & (POLLHUP | POLLERR)) fds[0].fd = -1;
            if (poll(fds, 2, -1) < 0 && errno != EINTR) break;
        }
        XCloseDisplay(display);
    });
    ready.acquire();
    std::printf("running\n");
    std::fflush(stdout);
    const int code = QGuiApplication::exec();
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = write(stop, &one, sizeof one);
    worker.join();
    std::printf("the event loop ended with code %d\n", code);
    return code;
}
