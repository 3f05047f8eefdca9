#pragma once

#include "TessalineUtils/Clock.h"

#include <QList>
#include <QObject>
#include <QSet>
#include <functional>

class QQuickWindow;

namespace corvella {

// Tells once the given windows have drawn and gone quiet: each has presented a frame (or was
// hidden or closed) and none has presented another for `quiet`. At the latest after `limit`, since
// a window that keeps animating or never shows would hold the caller for good. Main thread.
class WindowsDrawnWatch : public QObject {
    Q_OBJECT
public:
    struct Timing {
        tessaline::Duration quiet;
        tessaline::Duration limit;
    };
    // `done` gets whether the windows went quiet within the limit.
    static void start(const QList<QQuickWindow*>& windows, tessaline::Clock& clock, Timing timing,
                      std::function<void(bool quietInTime)> done);
    // The scene windows on screen now.
    static QList<QQuickWindow*> visibleWindows();

private:
    WindowsDrawnWatch(tessaline::Clock& clock, Timing timing, std::function<void(bool)> done);
    void heardFrom(QObject* window);
    void finish(bool quietInTime);

    tessaline::Clock& clock_;
    Timing timing_;
    std::function<void(bool)> done_;
    QSet<QObject*> undrawn_;
    tessaline::TimerHandle quiet_;
    tessaline::TimerHandle limit_;
};

// Lets go of the model warm-ups the caller held (see WarmUpHold) once the windows the launch puts on
// screen have drawn, looked at once the launch has returned to the event loop; then, given
// `prepareViews`, once it calls back, at the latest `viewsLimit` later. The views it readies then load
// their libraries before a model warm-up holds the loader's lock for seconds. Holds nothing itself: the
// caller holds before its own warm-ups start, and a recording asked for meanwhile may have let them go.
void holdWarmUpsUntilLaunchDrawn(tessaline::Clock& clock,
                                 std::function<void(std::function<void()> ready)> prepareViews = {},
                                 tessaline::Duration viewsLimit = std::chrono::seconds(10));

// Makes the main thread's lazily made thread-local objects (its animation timers) now, before any model
// warm-up: the first making of each needs the dynamic loader's lock, which a speech backend's library
// load holds for seconds on a busy machine. Made later, a window's first animation (the dictation
// indicator's) would hold the main thread, and a quit asked meanwhile, behind that load.
void makeMainThreadLocals();

}  // namespace corvella
