#include "platform/panel/WindowActions.h"

#include "platform/display/DisplayLoss.h"

#include <QWindow>

// X11 last: its macros clash with Qt names.
#include <X11/Xlib.h>

namespace platform {

namespace {
// The Motif window-manager hints, as window managers read them.
constexpr long kMwmHintsFunctions = 1L << 0;
constexpr long kMwmHintsDecorations = 1L << 1;
constexpr long kMwmFuncMove = 1L << 2;
constexpr long kMwmDecorBorder = 1L << 1;
}  // namespace

void offerOnlyMoving(QWindow& window) {
    window.setFlags((window.flags() & ~(Qt::WindowCloseButtonHint | Qt::WindowMinMaxButtonsHint)) |
                    Qt::CustomizeWindowHint);
    Display* display = DisplayLoss::applicationDisplay();
    if (!DisplayLoss::usable(display)) return;
    const Window id = static_cast<Window>(window.winId());  // creates the native window
    // Qt writes no function hint when a window has no buttons at all, which reads as "everything
    // allowed"; write both hints ourselves after Qt has written its own.
    const long hints[5] = {kMwmHintsFunctions | kMwmHintsDecorations, kMwmFuncMove, kMwmDecorBorder, 0, 0};
    const Atom motif = XInternAtom(display, "_MOTIF_WM_HINTS", False);
    XChangeProperty(display, id, motif, motif, 32, PropModeReplace, reinterpret_cast<const unsigned char*>(hints), 5);
    XFlush(display);
}

}  // namespace platform
