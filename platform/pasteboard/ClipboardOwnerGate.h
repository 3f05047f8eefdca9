#pragma once

namespace platform::ClipboardOwnerGate {

// Once the QGuiApplication is made, on X11: Qt hears that another client took the clipboard (or the
// primary selection) only once that client answered a question about what it holds within a short
// bound. Qt's text fields ask a new owner at once, on the interface thread, and wait up to 5 s for an
// owner that hangs; such an owner's change is dropped instead, and the log says once that the clipboard's
// owner does not answer. Does nothing off X11, or a second time.
void install();

}  // namespace platform::ClipboardOwnerGate
