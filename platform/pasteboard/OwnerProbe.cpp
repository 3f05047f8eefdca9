#include "platform/pasteboard/OwnerProbe.h"

#include "platform/display/DisplayLoss.h"

#include <QCoreApplication>

#include <qcoro/qcorosignal.h>

// X11 last: its macros clash with Qt names.
#include <X11/Xlib.h>
#include <xcb/xcb.h>

namespace platform {

OwnerProbe::~OwnerProbe() {
    if (filtering_) QCoreApplication::instance()->removeNativeEventFilter(this);
}

QCoro::Task<bool> OwnerProbe::answers(Selection selection, std::chrono::milliseconds bound) {
    Display* display = DisplayLoss::applicationDisplay();
    if (!display) co_return true;
    if (!DisplayLoss::usable(display)) co_return false;
    if (!window_) {
        window_ = XCreateWindow(display, DefaultRootWindow(display), -1, -1, 1, 1, 0, CopyFromParent, InputOnly,
                                CopyFromParent, 0, nullptr);
        clipboard_ = XInternAtom(display, "CLIPBOARD", False);
        primary_ = XInternAtom(display, "PRIMARY", False);
        targets_ = XInternAtom(display, "TARGETS", False);
        property_ = XInternAtom(display, "CORVELLA_CLIPBOARD_PROBE", False);
    }
    if (!filtering_) {
        QCoreApplication::instance()->installNativeEventFilter(this);
        filtering_ = true;
    }
    const Atom asked = atom(selection);
    // Not owned: nothing to wait for.
    if (XGetSelectionOwner(display, asked) == 0) co_return true;
    XConvertSelection(display, asked, targets_, property_, window_, CurrentTime);
    XFlush(display);
    // Both selections may be asked at once: only this one's answer counts.
    const auto deadline = std::chrono::steady_clock::now() + bound;
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) co_return false;
        auto answering = qCoro(this, &OwnerProbe::answered, left);
        const auto answer = co_await std::move(answering);
        if (!answer) co_return false;
        if (*answer == asked) co_return true;
    }
}

bool OwnerProbe::nativeEventFilter(const QByteArray& type, void* message, qintptr*) {
    if (type != "xcb_generic_event_t" || !window_) return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    if ((event->response_type & 0x7f) != XCB_SELECTION_NOTIFY) return false;
    const auto* notify = static_cast<const xcb_selection_notify_event_t*>(message);
    if (notify->requestor != window_) return false;
    // The types are not needed, only that they came.
    if (Display* display = DisplayLoss::applicationDisplay(); display && DisplayLoss::usable(display)) {
        XDeleteProperty(display, window_, property_);
        XFlush(display);
    }
    Q_EMIT answered(notify->selection);
    return true;
}

}  // namespace platform
