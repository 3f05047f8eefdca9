#!/usr/bin/env python3
"""Waits until another client holds the keyboard grab of $DISPLAY (an open popup menu takes the keys this
way, a moment after it maps): keyboard_grabbed.py <seconds>; exits 0 once it does, 1 if not within <seconds>.
It asks for the grab with a time later than the server's: a keyboard grabbed by someone else is refused as
AlreadyGrabbed, a free one as an invalid time, so that the look never takes the keyboard from the menu.
Only Xlib through ctypes and the standard library."""
import ctypes
import ctypes.util
import sys
import time

ALREADY_GRABBED, GRAB_INVALID_TIME = 1, 2
PROPERTY_CHANGE_MASK, PROPERTY_NOTIFY = 1 << 22, 28
GRAB_MODE_ASYNC = 1
AN_HOUR_MS = 3600 * 1000


class XPropertyEvent(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("atom", ctypes.c_ulong),
                ("time", ctypes.c_ulong), ("state", ctypes.c_int)]


class XEvent(ctypes.Union):
    _fields_ = [("type", ctypes.c_int), ("xproperty", XPropertyEvent), ("pad", ctypes.c_long * 24)]


def main():
    deadline = time.monotonic() + float(sys.argv[1])
    x11 = ctypes.cdll.LoadLibrary(ctypes.util.find_library("X11"))
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XDefaultRootWindow.restype = ctypes.c_ulong
    x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
    x11.XCreateSimpleWindow.restype = ctypes.c_ulong
    x11.XCreateSimpleWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                                        ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_ulong]
    x11.XSelectInput.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_long]
    x11.XInternAtom.restype = ctypes.c_ulong
    x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x11.XChangeProperty.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_int,
                                    ctypes.c_int, ctypes.c_char_p, ctypes.c_int]
    x11.XWindowEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_long, ctypes.POINTER(XEvent)]
    x11.XGrabKeyboard.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_int,
                                  ctypes.c_ulong]
    x11.XUngrabKeyboard.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
    x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
    display = x11.XOpenDisplay(None)
    if not display:
        sys.exit("no display")
    root = x11.XDefaultRootWindow(display)
    # The server's time: the stamp of a property change on a window of our own.
    window = x11.XCreateSimpleWindow(display, root, 0, 0, 1, 1, 0, 0, 0)
    x11.XSelectInput(display, window, PROPERTY_CHANGE_MASK)
    atom = x11.XInternAtom(display, b"CORVELLA_TEST_TIME", 0)
    x11.XChangeProperty(display, window, atom, atom, 8, 0, b"", 0)
    event = XEvent()
    while True:
        x11.XWindowEvent(display, window, PROPERTY_CHANGE_MASK, ctypes.byref(event))
        if event.type == PROPERTY_NOTIFY:
            break
    later = (event.xproperty.time + AN_HOUR_MS) & 0xFFFFFFFF
    while True:
        status = x11.XGrabKeyboard(display, root, 0, GRAB_MODE_ASYNC, GRAB_MODE_ASYNC, later)
        if status == ALREADY_GRABBED:
            return 0
        if status != GRAB_INVALID_TIME:
            # A server that took the grab after all: given back at once, and the look cannot be trusted.
            x11.XUngrabKeyboard(display, 0)
            x11.XSync(display, 0)
            sys.exit(f"the look for a keyboard grab got status {status}")
        if time.monotonic() >= deadline:
            return 1
        time.sleep(0.02)


sys.exit(main())
