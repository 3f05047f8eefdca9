#pragma once

// A mouse drag made through the X server (XTest), the way a hand on a real mouse makes one. Include it
// after Qt's headers: Xlib defines macros that clash with theirs.

#include <QPoint>
#include <atomic>
#include <chrono>
#include <thread>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace testsupport {

// Presses at `from`, travels to `to` in small steps and releases. It runs on a thread of its own with its
// own connection, because a drag runs a nested event loop that the test cannot leave; `done` is set at
// the end. With `answered`, the button is let go only once it is set (or after 20 s), as a person waits
// for the pointer to show that the place under it takes the drop.
inline std::thread xtestDragInBackground(QPoint from, QPoint to, std::atomic<bool>& done,
                                         const std::atomic<bool>* answered = nullptr) {
    return std::thread([from, to, &done, answered] {
        using namespace std::chrono_literals;
        Display* display = XOpenDisplay(nullptr);
        if (!display) {
            done = true;
            return;
        }
        auto moveTo = [display](QPoint at) {
            XTestFakeMotionEvent(display, -1, at.x(), at.y(), CurrentTime);
            XSync(display, False);
        };
        moveTo(from);
        std::this_thread::sleep_for(200ms);
        XTestFakeButtonEvent(display, 1, True, CurrentTime);
        XSync(display, False);
        std::this_thread::sleep_for(200ms);
        const int steps = 30;
        for (int i = 1; i <= steps; ++i) {
            moveTo(from + (to - from) * i / steps);
            std::this_thread::sleep_for(40ms);
        }
        std::this_thread::sleep_for(400ms);
        for (int waited = 0; answered && !*answered && waited < 400; ++waited) std::this_thread::sleep_for(50ms);
        XTestFakeButtonEvent(display, 1, False, CurrentTime);
        XSync(display, False);
        XCloseDisplay(display);
        done = true;
    });
}

}  // namespace testsupport
