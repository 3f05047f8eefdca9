#pragma once

// A person at the keyboard and mouse, as a second X client (XTest), the way real hands reach the
// program. Include it after Qt's headers: Xlib defines macros that clash with theirs.

#include <QPoint>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace testsupport {

class XTestPerson {
public:
    XTestPerson() : display_(XOpenDisplay(nullptr)) {}
    ~XTestPerson() {
        if (display_) XCloseDisplay(display_);
    }
    XTestPerson(const XTestPerson&) = delete;
    XTestPerson& operator=(const XTestPerson&) = delete;

    void key(KeySym sym, bool down) {
        XTestFakeKeyEvent(display_, XKeysymToKeycode(display_, sym), down ? True : False, CurrentTime);
        XSync(display_, False);
    }
    void type(KeySym sym) {
        key(sym, true);
        key(sym, false);
    }
    // Letters, digits and spaces.
    void typeText(const char* text) {
        for (const char* c = text; *c; ++c) type(*c == ' ' ? XK_space : KeySym(*c));
    }
    void chord(KeySym modifier, KeySym sym) {
        key(modifier, true);
        type(sym);
        key(modifier, false);
    }
    void moveTo(QPoint at) {
        XTestFakeMotionEvent(display_, -1, at.x(), at.y(), CurrentTime);
        XSync(display_, False);
    }
    void click(QPoint at) {
        moveTo(at);
        for (bool down : {true, false}) XTestFakeButtonEvent(display_, 1, down ? True : False, CurrentTime);
        XSync(display_, False);
    }

private:
    Display* display_;
};

}  // namespace testsupport
