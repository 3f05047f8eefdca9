#pragma once

#include <chrono>

struct _XDisplay;

// Losing the X display (its server crashed, or a logout ended it before its clients) asks the
// application to quit as SIGTERM does. Left to themselves, Xlib and Qt call exit() on whichever
// thread notices first, and two threads running the exit handlers at once crash.
namespace platform::DisplayLoss {

// Once the QGuiApplication is made (it sets Xlib's handler for the whole process, which this
// replaces): the loss of Qt's connection, or of any connection given to `watch`, asks to quit once
// (diagnostics::ExitLog::askToQuit). Qt's own watch of its connection, which would end the process,
// is taken out by whichever sees a loss first, on its thread, before it returns; and until then it
// looks at Qt's connection itself before each of Qt's turns. Does nothing off X11.
// In a quit, a display that does not `answer` is let go of: Qt's connection to it is cut on our side, so that
// Qt's waits on it with no bound of their own (a window being made or taken down as the quit is asked) end at
// once, as on a lost display. Looked at by a thread of its own as soon as the quit is asked (when
// diagnostics::ExitLog takes the quit), as the main thread may be held on the display then.
void quitWhenLost();

// Each Xlib connection of ours, right after it is opened: on the display's loss its calls fail and
// the thread using it carries on, until the quit stops it, instead of ending the process.
void watch(_XDisplay* display);
// Whether the display of a connection given to `watch` was lost: its socket then stays readable.
// Qt's connection counts as lost as soon as Qt's side of it broke, before any Xlib call meets it.
bool lost(_XDisplay* display);
// Whether a call may be made on a connection given to `watch` (false for none). Once its display is
// lost, Xlib sends nothing more and ends the process when its request buffer is full: every call on
// it is made only after asking this, before each call or each short run of them (the loss leaves
// room for a run that met it).
bool usable(_XDisplay* display);

// Whether the display answers a question on this connection within a second, asked without waiting on
// it for good (false for none, or a lost one).
bool answers(_XDisplay* display);

// The reply to the request `sequence` just made on the xcb side of a connection given to `watch`, waited for at
// most `bound`, never for good: null when it has not come by then (it is dropped when it comes), on an error, or
// on a lost display. Freed with free().
void* replyWithin(_XDisplay* display, unsigned int sequence, std::chrono::milliseconds bound);

// After the quit's event loop ended, before Qt's connection is closed: whether the quit goes on without the
// display (see `quitWhenLost`; looked at again, as it may have stopped since). Waits for the look the quit's
// asking began, if under way.
bool quitGoesOnWithout();

// Closes a connection given to `watch` (XCloseDisplay, which waits for the display's answer). In a quit, a
// display that does not `answer` (stopped, hung) would hold the quit past its grace: the
// connection is then left open, to end with the process, and the log says so once.
void close(_XDisplay* display);

// Qt's own Xlib connection, which its windows, its clipboard and our calls on its windows share;
// none off X11. Watched once `quitWhenLost` ran: every use of it asks `usable` first.
_XDisplay* applicationDisplay();

}  // namespace platform::DisplayLoss
