#pragma once

class QWindow;

namespace platform {

// Asks the window manager to offer no way to close, resize, minimise or maximise `window`: only a
// border, no title bar with buttons (some window managers keep a close button while a title bar
// is drawn, whatever the window says). Call before the first show; the window still moves by the
// application's own drag. Without X11 only the window's flags say it.
void offerOnlyMoving(QWindow& window);

}  // namespace platform
