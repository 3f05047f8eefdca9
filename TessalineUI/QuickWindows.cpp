#include "TessalineUI/QuickWindows.h"

#include "TessalineUI/Typography.h"
#include "TessalineUtils/Logging.h"

#include <QGuiApplication>
#include <QQuickView>
#include <QQuickWindow>
#include <QTimer>

CORVELLA_LOG(lcQuickWindows, "QuickWindows")

namespace tessaline {

namespace {
std::function<void()>& pendingSetup() {
    static std::function<void()> setup;
    return setup;
}
std::function<bool()>& setupRunsAtOnce() {
    static std::function<bool()> runsAtOnce;
    return runsAtOnce;
}
}  // namespace

void setBeforeFirstQuickWindow(std::function<void()> setup, std::function<bool()> runsAtOnce) {
    pendingSetup() = std::move(setup);
    setupRunsAtOnce() = std::move(runsAtOnce);
}

bool quickWindowsSetUpAtOnce() {
    return !pendingSetup() || !setupRunsAtOnce() || setupRunsAtOnce()();
}

void whenQuickWindowsSetUpAtOnce(QObject* context, std::function<void()> then) {
    if (quickWindowsSetUpAtOnce()) return then();
    constexpr int askAgainMs = 50;
    QTimer::singleShot(askAgainMs, context, [context, then = std::move(then)]() mutable {
        whenQuickWindowsSetUpAtOnce(context, std::move(then));
    });
}

void beforeFirstQuickWindow() {
    // A face registered while a window exists makes it drop every font and lay all its text out again
    // at its next frame: the first frame of a window whose build read the face's name.
    (void)Typography::serifFamily();
    const std::function<void()> setup = std::exchange(pendingSetup(), {});
    setupRunsAtOnce() = {};
    if (!setup) return;
    // Too late for a window made without asking first: it draws as Qt chose.
    for (QWindow* window : QGuiApplication::topLevelWindows())
        if (qobject_cast<QQuickWindow*>(window))
            qCWarning(lcQuickWindows) << "a Qt Quick window was made before the drawing was set up";
    setup();
}

std::unique_ptr<QQuickView> makeQuickView() {
    beforeFirstQuickWindow();
    return std::make_unique<QQuickView>();
}

}  // namespace tessaline
