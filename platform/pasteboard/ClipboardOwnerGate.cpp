#include "platform/pasteboard/ClipboardOwnerGate.h"

#include "platform/display/DisplayLoss.h"
#include "platform/pasteboard/OwnerProbe.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <array>
#include <chrono>
#include <optional>

#include <qcoro/qcorotask.h>

// X11 last: its macros clash with Qt names.
#include <X11/Xlib.h>
#include <xcb/xcb.h>
#include <xcb/xfixes.h>

namespace platform {

namespace {

Q_LOGGING_CATEGORY(lcClipboardOwner, "com.corvella.ClipboardOwner")

// As long as a dictation's own read of the clipboard waits for its owner.
constexpr std::chrono::milliseconds ownerAnswerBound{250};

// Holds each change of owner Qt would hear, asks the new owner, and hands the change on once it answered.
class Gate final : public QAbstractNativeEventFilter {
public:
    Gate(Display* display, xcb_connection_t* connection)
        : display_(display),
          connection_(connection),
          ownBase_(xcb_get_setup(connection_)->resource_id_base),
          ownMask_(xcb_get_setup(connection_)->resource_id_mask) {
        const xcb_query_extension_reply_t* fixes = xcb_get_extension_data(connection_, &xcb_xfixes_id);
        if (fixes && fixes->present) notifyType_ = fixes->first_event + XCB_XFIXES_SELECTION_NOTIFY;
        clipboard_ = XInternAtom(display, "CLIPBOARD", False);
        primary_ = XInternAtom(display, "PRIMARY", False);
        // Where held changes are handed back to Qt: a window of Qt's connection, so that they come in as
        // the server's own did.
        window_ = XCreateWindow(display, DefaultRootWindow(display), -1, -1, 1, 1, 0, CopyFromParent, InputOnly,
                                CopyFromParent, 0, nullptr);
        XFlush(display);
    }

    bool active() const { return notifyType_ != 0; }

private:
    using Event = xcb_xfixes_selection_notify_event_t;
    struct Held {
        std::optional<Event> latest;
        bool asking = false;
    };

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
        if (type != "xcb_generic_event_t") return false;
        const auto* generic = static_cast<const xcb_generic_event_t*>(message);
        // One handed back has the sent flag: Qt takes it as the server's.
        if (generic->response_type != notifyType_) return false;
        const auto* event = static_cast<const Event*>(message);
        const std::optional<OwnerProbe::Selection> selection = selectionOf(event->selection);
        // Given up, or taken by Qt itself: nobody to ask.
        if (!selection || event->owner == XCB_NONE || (event->owner & ~ownMask_) == ownBase_) return false;
        Held& held = held_[static_cast<std::size_t>(*selection)];
        held.latest = *event;
        if (!held.asking) ask(*selection);
        return true;
    }

    std::optional<OwnerProbe::Selection> selectionOf(xcb_atom_t atom) const {
        if (atom == clipboard_) return OwnerProbe::Selection::clipboard;
        if (atom == primary_) return OwnerProbe::Selection::primary;
        return std::nullopt;
    }

    // Runs on by itself: the gate lives as long as the process.
    QCoro::Task<> ask(OwnerProbe::Selection selection) {
        Held& held = held_[static_cast<std::size_t>(selection)];
        held.asking = true;
        while (held.latest) {
            const Event event = *held.latest;
            held.latest.reset();
            auto asking = probe_.answers(selection, ownerAnswerBound);
            const bool answered = co_await std::move(asking);
            // A newer change came meanwhile: its owner is the one to ask.
            if (held.latest) continue;
            if (answered) {
                silentSaid_ = false;
                handBack(event);
            } else if (!silentSaid_) {
                silentSaid_ = true;
                qCWarning(lcClipboardOwner).noquote()
                    << "The clipboard's owner does not answer; what it holds is left unread until another takes it";
            }
        }
        held.asking = false;
    }

    void handBack(const Event& event) {
        if (!DisplayLoss::usable(display_)) return;
        xcb_send_event(connection_, false, window_, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&event));
        xcb_flush(connection_);
    }

    Display* display_;
    xcb_connection_t* connection_;
    std::uint32_t ownBase_, ownMask_;
    std::uint8_t notifyType_ = 0;
    Atom clipboard_ = 0, primary_ = 0;
    Window window_ = 0;
    std::array<Held, 2> held_{};
    bool silentSaid_ = false;
    OwnerProbe probe_;
};

}  // namespace

void ClipboardOwnerGate::install() {
    static bool installed = false;
    Display* display = DisplayLoss::applicationDisplay();
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (installed || !display || !x11 || !DisplayLoss::usable(display)) return;
    installed = true;
    // Kept for the process's life: a question still out when the application ends is never answered.
    auto* gate = new Gate(display, x11->connection());
    if (gate->active()) QCoreApplication::instance()->installNativeEventFilter(gate);
}

}  // namespace platform
