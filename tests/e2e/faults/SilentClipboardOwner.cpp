// An X client that owns CLIPBOARD and PRIMARY and never answers a request for them, as a program that hangs
// while it holds the clipboard: prints "ready" once it owns both, then never reads an event again.
#include <X11/Xlib.h>

#include <cstdio>
#include <initializer_list>
#include <unistd.h>

int main() {
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fputs("no display\n", stderr);
        return 1;
    }
    const Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
    for (const char* name : {"CLIPBOARD", "PRIMARY"}) {
        const Atom selection = XInternAtom(display, name, False);
        XSetSelectionOwner(display, selection, window, CurrentTime);
        if (XGetSelectionOwner(display, selection) != window) {
            std::fprintf(stderr, "could not own %s\n", name);
            return 1;
        }
    }
    std::puts("ready");
    std::fflush(stdout);
    for (;;) pause();
}
