#include "platform/display/DisplayLoss.h"

#include "platform/diagnostics/ExitLog.h"

#include <dlfcn.h>
#include <QGuiApplication>
#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>

// After Qt: glib's and X11's names clash with Qt's.
#include <glib.h>
#include <X11/Xlib.h>
#include <xcb/xcb.h>

namespace platform {

namespace {

constexpr const char* kLost = "the display was lost";

std::mutex lostMutex;
std::vector<Display*> lostDisplays;

int onConnectionLost(Display* display) {
    {
        std::lock_guard lock(lostMutex);
        if (std::find(lostDisplays.begin(), lostDisplays.end(), display) == lostDisplays.end())
            lostDisplays.push_back(display);
    }
    diagnostics::ExitLog::askToQuit(kLost);
    return 0;
}

// Xlib's default ends the process here. Returned from, the connection stays marked broken and its
// calls fail from then on. Xlib took the display's lock for the thread it expected to end the process
// and never gives it back: left held, another thread's next call on it (closing it) waits forever.
void carryOn(Display* display, void*) {
    XUnlockDisplay(display);
}

void watchConnection(Display* display) {
    {
        // A connection opened where a closed one was.
        std::lock_guard lock(lostMutex);
        std::erase(lostDisplays, display);
    }
    XSetIOErrorHandler(onConnectionLost);
    XSetIOErrorExitHandler(display, carryOn, nullptr);
}

// Qt's source for its X connection calls exit() on its first turn after the loss. Found by the
// library its dispatch lives in: Qt offers no handle on it.
void removeQtConnectionSource(GMainContext* context, guint before) {
    for (guint id = 1; id < before; ++id) {
        GSource* source = g_main_context_find_source_by_id(context, id);
        if (!source || !source->source_funcs || !source->source_funcs->dispatch) continue;
        Dl_info info{};
        if (dladdr(reinterpret_cast<void*>(source->source_funcs->dispatch), &info) && info.dli_fname &&
            std::strstr(info.dli_fname, "libQt6XcbQpa"))
            g_source_destroy(source);
    }
}

// Ready once Qt's connection is broken. Its priority is above Qt's sources, so in that turn of the
// loop it runs alone, before Qt's source is dispatched.
struct LossSource {
    GSource source;
    xcb_connection_t* connection;
};

gboolean lossCheck(GSource* source) {
    return xcb_connection_has_error(reinterpret_cast<LossSource*>(source)->connection) != 0;
}

gboolean lossPrepare(GSource* source, gint* timeout) {
    *timeout = -1;
    // Qt sets its own handler, which calls exit(), for every connection it makes, also after the
    // launch (seen once in a few launches): set back before each wait.
    XSetIOErrorHandler(onConnectionLost);
    return lossCheck(source);
}

gboolean lossDispatch(GSource* source, GSourceFunc, gpointer) {
    removeQtConnectionSource(g_source_get_context(source), g_source_get_id(source));
    diagnostics::ExitLog::askToQuit(kLost);
    return G_SOURCE_REMOVE;
}

GSourceFuncs lossFuncs{lossPrepare, lossCheck, lossDispatch, nullptr, nullptr, nullptr};

}  // namespace

void DisplayLoss::quitWhenLost() {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11) return;
    if (Display* display = x11->display()) watchConnection(display);
    xcb_connection_t* connection = x11->connection();
    if (!connection) return;
    // The main thread's loop runs on glib's default context (unless Qt was told not to use glib,
    // where nothing turns this source and Qt's exit() stays).
    GSource* source = g_source_new(&lossFuncs, sizeof(LossSource));
    reinterpret_cast<LossSource*>(source)->connection = connection;
    g_source_set_priority(source, G_PRIORITY_HIGH);
    g_source_set_name(source, "display loss");
    g_source_attach(source, g_main_context_default());
    g_source_unref(source);
}

void DisplayLoss::watch(_XDisplay* display) {
    if (display) watchConnection(display);
}

bool DisplayLoss::lost(_XDisplay* display) {
    std::lock_guard lock(lostMutex);
    return std::find(lostDisplays.begin(), lostDisplays.end(), display) != lostDisplays.end();
}

}  // namespace platform
