#include "platform/display/DisplayLoss.h"

#include "platform/diagnostics/ExitLog.h"

#include <dlfcn.h>
#include <poll.h>
#include <sys/socket.h>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

// After Qt: glib's and X11's names clash with Qt's.
#include <glib.h>
#include <X11/Xlib-xcb.h>
#include <X11/Xlibint.h>
#include <xcb/xcb.h>
#include <xcb/xcbext.h>

namespace platform {

namespace {

Q_LOGGING_CATEGORY(lcDisplay, "com.corvella.Display")

constexpr const char* kLost = "the display was lost";

// Far above a round trip to a display that answers, however busy.
constexpr std::chrono::milliseconds answerBound{1000};

// Whether the request `sequence` on `connection` was answered (a reply or an error) within `bound`;
// waited for without waiting on the display for good. An answer not come by then is dropped when it comes.
bool awaitAnswer(xcb_connection_t* connection, unsigned int sequence, std::chrono::milliseconds bound, void** reply,
                 xcb_generic_error_t** error) {
    if (xcb_flush(connection) <= 0) return false;
    const auto deadline = std::chrono::steady_clock::now() + bound;
    for (;;) {
        if (xcb_poll_for_reply(connection, sequence, reply, error)) return *reply || *error;
        if (xcb_connection_has_error(connection)) return false;
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            xcb_discard_reply(connection, sequence);
            return false;
        }
        // Short turns: another thread reading the connection may take the answer in.
        pollfd readable{xcb_get_file_descriptor(connection), POLLIN, 0};
        ::poll(&readable, 1, static_cast<int>(std::min<long long>(left.count(), 10)));
    }
}

// Whether the display answers a question on this connection within `bound`; asked without waiting on it.
bool answersWithin(Display* display, std::chrono::milliseconds bound) {
    xcb_connection_t* connection = XGetXCBConnection(display);
    void* reply = nullptr;
    xcb_generic_error_t* error = nullptr;
    const bool answered = awaitAnswer(connection, xcb_get_input_focus(connection).sequence, bound, &reply, &error);
    std::free(reply);
    std::free(error);
    return answered;
}

// Never destroyed: a thread still looking at exit (the accessibility bus's) may ask after the statics went.
std::mutex lostMutex;
std::vector<Display*>& lostDisplays = *new std::vector<Display*>;

// Qt's source for its X connection (a reference of ours), and what it dispatched with: its first turn
// after the loss calls exit(). Only the main thread dispatches it; any thread may take it out.
std::atomic<GSource*> qtSource{nullptr};
gboolean (*qtDispatch)(GSource*, GSourceFunc, gpointer) = nullptr;
std::atomic<xcb_connection_t*> qtConnection{nullptr};
std::atomic<Display*> qtDisplay{nullptr};
std::atomic<bool> anyLost{false};

// Synchronous, from whichever thread sees a loss first: once this returns, Qt's source is never
// dispatched again (glib lets any thread destroy a source of the main context).
void takeOutQtSource() {
    if (GSource* source = qtSource.exchange(nullptr)) {
        g_source_destroy(source);
        g_source_unref(source);
    }
}

void lose() {
    anyLost = true;
    takeOutQtSource();
    diagnostics::ExitLog::askToQuit(kLost);
}

int onConnectionLost(Display* display) {
    {
        std::lock_guard lock(lostMutex);
        if (std::find(lostDisplays.begin(), lostDisplays.end(), display) == lostDisplays.end())
            lostDisplays.push_back(display);
    }
    lose();
    return 0;
}

// Once the connection is marked broken Xlib sends nothing more, so its request buffer never empties
// again: a call finds it full and writes its request through a null pointer. Nor does it have room at
// all when Xlib did not hold the connection at the loss (Qt's side had it), as the room is given only
// with the connection. What is put there is never sent: emptied, with room for a request (Xlib's buffer
// is never smaller than BUFSIZE), a call can run to its end.
void makeRoom(Display* display) {
    static const xReq nothing{};
    display->bufptr = display->buffer;
    display->last_req = reinterpret_cast<char*>(const_cast<xReq*>(&nothing));
    if (display->bufmax < display->buffer + BUFSIZE) display->bufmax = display->buffer + BUFSIZE;
}

// Xlib's own lock function (the same for every display), which ours wraps.
std::atomic<void (*)(Display*)> xlibLock{nullptr};

// Every Xlib call takes the display's lock first: on a lost display each one, whoever makes it (Qt's
// windows, titles and cursors too, which ask nobody whether the display is there), finds the room it needs.
void lockMakingRoom(Display* display) {
    xlibLock.load()(display);
    if (display->flags & XlibDisplayIOError) makeRoom(display);
}

// Xlib's default ends the process here. Returned from, the request that met the loss finds room (above);
// `usable` keeps our own calls from being made at all.
// Xlib also took the display's lock for the thread it expected to end the process and never gives it
// back: left held, another thread's next call on it (closing it) waits forever. And it let go of the
// display's mutex before calling the handlers, while the call that met the loss lets go of it again when
// it returns: taken back here, that second unlock does not free a mutex another thread may hold by then.
void carryOn(Display* display, void*) {
    makeRoom(display);
    XUnlockDisplay(display);
    LockDisplay(display);
}

void watchConnection(Display* display) {
    {
        // A connection opened where a closed one was.
        std::lock_guard lock(lostMutex);
        std::erase(lostDisplays, display);
    }
    XSetIOErrorHandler(onConnectionLost);
    XSetIOErrorExitHandler(display, carryOn, nullptr);
    // Only with XInitThreads (Qt calls it before its connection) does Xlib lock at all; without it a
    // display is used by one thread, and the loss makes room for that thread's call.
    if (!display->lock_fns || display->lock_fns->lock_display == lockMakingRoom) return;
    void (*own)(Display*) = display->lock_fns->lock_display;
    void (*first)(Display*) = nullptr;
    // Another's in its place (a library of its own wrapping Xlib's) is left as it is.
    if (xlibLock.compare_exchange_strong(first, own) || first == own) display->lock_fns->lock_display = lockMakingRoom;
}

// In place of Qt's dispatch: what Qt would do when its connection shows the error (exit()) is never
// reached from here once any connection of the process was lost.
gboolean guardedQtDispatch(GSource* source, GSourceFunc callback, gpointer data) {
    if (anyLost || xcb_connection_has_error(qtConnection.load())) {
        lose();
        return G_SOURCE_REMOVE;
    }
    return qtDispatch(source, callback, data);
}

// Qt's source for its X connection, found by the library its dispatch lives in: Qt offers no handle
// on it. Its functions are read only by the main thread, which runs this.
void guardQtSource(GMainContext* context, guint before) {
    for (guint id = 1; id < before; ++id) {
        GSource* source = g_main_context_find_source_by_id(context, id);
        if (!source || !source->source_funcs || !source->source_funcs->dispatch) continue;
        Dl_info info{};
        if (!dladdr(reinterpret_cast<void*>(source->source_funcs->dispatch), &info) || !info.dli_fname ||
            !std::strstr(info.dli_fname, "libQt6XcbQpa"))
            continue;
        static GSourceFuncs guarded = *source->source_funcs;
        qtDispatch = guarded.dispatch;
        guarded.dispatch = guardedQtDispatch;
        source->source_funcs = &guarded;
        qtSource = g_source_ref(source);
        return;
    }
}

// Ready once Qt's connection is broken, also when nothing wakes Qt's source. Its priority is above
// Qt's sources, so in that turn of the loop it runs alone, before Qt's source is dispatched.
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

gboolean lossDispatch(GSource*, GSourceFunc, gpointer) {
    lose();
    return G_SOURCE_REMOVE;
}

GSourceFuncs lossFuncs{lossPrepare, lossCheck, lossDispatch, nullptr, nullptr, nullptr};

// In a quit, a display found not to answer: our connections' closing does not wait for it again.
std::atomic<bool> silentInTheQuit{false};
// Qt's connection was cut for the quit.
std::atomic<bool> qtConnectionCut{false};

// Qt waits for the display's answer with no bound of its own, on the main thread (making, drawing and taking
// down windows) as the quit needs it. Cut on our side, the connection is lost as a display that went away is,
// and every such wait ends at once. Only the reading side: a write to it raises no SIGPIPE.
void cutQtConnection() {
    silentInTheQuit = true;
    if (qtConnectionCut.exchange(true)) return;
    ::shutdown(xcb_get_file_descriptor(qtConnection.load()), SHUT_RD);
    qCWarning(lcDisplay, "the display does not answer; the quit goes on without it");
}

void lookForTheQuit() {
    Display* display = qtDisplay.load();
    if (qtConnectionCut || !diagnostics::ExitLog::quitAskedAt() || !DisplayLoss::usable(display) ||
        answersWithin(display, answerBound))
        return;
    cutQtConnection();
}

// The look at the display as the quit is asked, made by a thread of its own: the main thread may be held on the
// display then. Qt's connection is closed only once it is over (`quitGoesOnWithout`); never destroyed, as the
// thread may still wait at exit.
enum class QuitLook { notYet, underWay, over };
std::mutex& quitLookMutex = *new std::mutex;
std::condition_variable& quitLookDone = *new std::condition_variable;
QuitLook quitLook = QuitLook::notYet;

// From then on the thread looks no more; a look under way is waited for. It ends within its bound, unless it
// could not even send its question to the display (a full buffer it does not read): that display does not
// answer either, and the cut frees the look.
void endQuitLook() {
    std::unique_lock lock(quitLookMutex);
    const auto looked = [] { return quitLook != QuitLook::underWay; };
    if (!quitLookDone.wait_for(lock, 3 * answerBound, looked)) cutQtConnection();
    quitLookDone.wait(lock, looked);
    quitLook = QuitLook::over;
}

void lookWhenQuitAsked(int asked) {
    // Before Qt closes its connection, whoever quits.
    qAddPostRoutine(endQuitLook);
    std::thread([asked] {
        pollfd readable{asked, POLLIN, 0};
        while (::poll(&readable, 1, -1) < 0 && errno == EINTR) {
        }
        {
            std::lock_guard lock(quitLookMutex);
            if (quitLook != QuitLook::notYet) return;
            quitLook = QuitLook::underWay;
        }
        lookForTheQuit();
        {
            std::lock_guard lock(quitLookMutex);
            quitLook = QuitLook::over;
        }
        quitLookDone.notify_all();
    }).detach();
}

}  // namespace

void DisplayLoss::quitWhenLost() {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11) return;
    xcb_connection_t* connection = x11->connection();
    if (!connection) return;
    qtConnection = connection;
    if (Display* display = x11->display()) {
        watchConnection(display);
        qtDisplay = display;
    }
    // The main thread's loop runs on glib's default context (unless Qt was told not to use glib,
    // where nothing turns these sources and Qt's exit() stays).
    GMainContext* context = g_main_context_default();
    GSource* source = g_source_new(&lossFuncs, sizeof(LossSource));
    reinterpret_cast<LossSource*>(source)->connection = connection;
    g_source_set_priority(source, G_PRIORITY_HIGH);
    g_source_set_name(source, "display loss");
    g_source_attach(source, context);
    guardQtSource(context, g_source_get_id(source));
    g_source_unref(source);
    if (const int asked = diagnostics::ExitLog::quitAskedWatch(); asked >= 0) {
        static std::once_flag once;
        std::call_once(once, [asked] { lookWhenQuitAsked(asked); });
    }
}

void DisplayLoss::watch(_XDisplay* display) {
    if (display) watchConnection(display);
}

bool DisplayLoss::lost(_XDisplay* display) {
    // Qt's reader thread sees the loss first: its Xlib side learns of it only when a call meets it.
    if (display && display == qtDisplay.load() && xcb_connection_has_error(qtConnection.load())) return true;
    std::lock_guard lock(lostMutex);
    return std::find(lostDisplays.begin(), lostDisplays.end(), display) != lostDisplays.end();
}

bool DisplayLoss::usable(_XDisplay* display) {
    return display && !lost(display);
}

bool DisplayLoss::answers(_XDisplay* display) {
    return usable(display) && answersWithin(display, answerBound);
}

void* DisplayLoss::replyWithin(_XDisplay* display, unsigned int sequence, std::chrono::milliseconds bound) {
    if (!usable(display)) return nullptr;
    void* reply = nullptr;
    xcb_generic_error_t* error = nullptr;
    awaitAnswer(XGetXCBConnection(display), sequence, bound, &reply, &error);
    std::free(error);
    return reply;
}

bool DisplayLoss::quitGoesOnWithout() {
    endQuitLook();
    // Again: the display may have stopped during the quit.
    lookForTheQuit();
    return qtConnectionCut;
}

void DisplayLoss::close(_XDisplay* display) {
    if (!display) return;
    if (usable(display) && diagnostics::ExitLog::quitAskedAt() && (silentInTheQuit || !answers(display))) {
        // Said once, by whoever found it first (the cut of Qt's connection says it its own way).
        if (!silentInTheQuit.exchange(true))
            qCWarning(lcDisplay, "the display does not answer; the quit leaves its connections to it open");
        return;
    }
    XCloseDisplay(display);
}

_XDisplay* DisplayLoss::applicationDisplay() {
    if (Display* display = qtDisplay.load()) return display;
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->display() : nullptr;
}

}  // namespace platform
