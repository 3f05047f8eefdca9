// Waits for its display to go away: Qt's connection on the main thread, one of its own polled on a
// worker as the key tap does. Prints "running" once both are up, and how its event loop ended.
#include "tests/platform/display/AsTheApplication.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>
#include <QGuiApplication>
#include <cstdint>
#include <cstdio>
#include <semaphore>
#include <thread>

#include <X11/Xlib.h>

namespace ExitLog = platform::diagnostics::ExitLog;

int main(int argc, char** argv) {
    const int asked = displaytests::beforeTheApplication();
    QGuiApplication app(argc, argv);
    platform::DisplayLoss::quitWhenLost();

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
    const int code = displaytests::runUntilAskedToQuit(asked, [] {
        std::printf("quitting: %s\n", ExitLog::quitReason() ? ExitLog::quitReason() : "a signal");
    });
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = write(stop, &one, sizeof one);
    worker.join();
    std::printf("the event loop ended with code %d\n", code);
    return code;
}
