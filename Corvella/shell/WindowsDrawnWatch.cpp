#include "Corvella/shell/WindowsDrawnWatch.h"

#include "Corvella/engines/WarmUpHold.h"
#include "TessalineUtils/Logging.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQuickWindow>
#include <QVariantAnimation>

CORVELLA_LOG(lcLaunchWarmUps, "LaunchWarmUps")

namespace corvella {

using namespace std::chrono_literals;

WindowsDrawnWatch::WindowsDrawnWatch(tessaline::Clock& clock, Timing timing, std::function<void(bool)> done)
    : clock_(clock), timing_(timing), done_(std::move(done)) {}

void WindowsDrawnWatch::start(const QList<QQuickWindow*>& windows, tessaline::Clock& clock, Timing timing,
                              std::function<void(bool)> done) {
    auto* watch = new WindowsDrawnWatch(clock, timing, std::move(done));
    for (QQuickWindow* window : windows) {
        watch->undrawn_.insert(window);
        // Frames are presented on the render thread; counted here, on the main thread.
        connect(
            window, &QQuickWindow::frameSwapped, watch, [watch, window] { watch->heardFrom(window); },
            Qt::QueuedConnection);
        connect(window, &QWindow::visibleChanged, watch, [watch, window](bool visible) {
            if (!visible) watch->heardFrom(window);
        });
        connect(window, &QObject::destroyed, watch, [watch, window] { watch->heardFrom(window); });
        // A window that drew before the watch began draws once more, so it is not waited for in vain.
        window->update();
    }
    watch->limit_ = clock.schedule(timing.limit, watch, [watch] { watch->finish(false); });
    if (windows.isEmpty()) watch->finish(true);
}

QList<QQuickWindow*> WindowsDrawnWatch::visibleWindows() {
    QList<QQuickWindow*> windows;
    for (QWindow* window : QGuiApplication::topLevelWindows())
        if (auto* scene = qobject_cast<QQuickWindow*>(window); scene && scene->isVisible()) windows << scene;
    return windows;
}

void WindowsDrawnWatch::heardFrom(QObject* window) {
    if (!done_) return;
    undrawn_.remove(window);
    quiet_.cancel();
    if (!undrawn_.isEmpty()) return;
    quiet_ = clock_.schedule(timing_.quiet, this, [this] { finish(true); });
}

void WindowsDrawnWatch::finish(bool quietInTime) {
    if (!done_) return;
    quiet_.cancel();
    limit_.cancel();
    const auto done = std::exchange(done_, {});
    deleteLater();
    done(quietInTime);
}

void holdWarmUpsUntilLaunchDrawn(tessaline::Clock& clock, std::function<void(std::function<void()>)> prepareViews,
                                 tessaline::Duration viewsLimit) {
    auto since = std::make_shared<QElapsedTimer>();
    since->start();
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [&clock, since, prepareViews = std::move(prepareViews), viewsLimit] {
            const QList<QQuickWindow*> windows = WindowsDrawnWatch::visibleWindows();
            WindowsDrawnWatch::start(windows, clock, {1s, 15s},
                                     [&clock, since, prepareViews, viewsLimit, count = windows.size()](bool quietInTime) {
                qCInfo(lcLaunchWarmUps, "the launch's windows %s %lld ms into the launch (%lld window(s))",
                       quietInTime ? "drawn" : "still drawing", static_cast<long long>(since->elapsed()),
                       static_cast<long long>(count));
                if (!prepareViews) {
                    WarmUpHold::shared().release();
                    return;
                }
                // Whichever comes first: the views ready, or the limit (a view that never answers
                // must not keep the models cold for good).
                auto limit = std::make_shared<tessaline::TimerHandle>();
                auto letGo = [since, limit, done = std::make_shared<bool>(false)](bool prepared) {
                    if (std::exchange(*done, true)) return;
                    limit->cancel();
                    qCInfo(lcLaunchWarmUps, "model warm-ups let go %lld ms into the launch, %s%s",
                           static_cast<long long>(since->elapsed()),
                           prepared ? "the views prepared" : "the views still preparing",
                           WarmUpHold::shared().isHeld() ? "" : " (a recording asked for had let them go before)");
                    WarmUpHold::shared().release();
                };
                *limit = clock.schedule(viewsLimit, QCoreApplication::instance(), [letGo] { letGo(false); });
                prepareViews([letGo] { letGo(true); });
            });
        },
        Qt::QueuedConnection);
}

void makeMainThreadLocals() {
    QVariantAnimation first;
    first.setDuration(1);
    first.start();
    first.stop();
}

}  // namespace corvella

#include "moc_WindowsDrawnWatch.cpp"
