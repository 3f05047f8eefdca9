#pragma once

#include <functional>
#include <memory>

class QObject;
class QQuickView;

namespace tessaline {

// What has to be done once before the process's first Qt Quick window, such as choosing how Qt
// Quick draws, is set by the application at start and run by whatever makes the first window, so
// a process that shows none (one living in the tray) never pays for it. Main thread only.
// `runsAtOnce`, when given, tells whether the setup would run now without waiting (for a probe, say).
void setBeforeFirstQuickWindow(std::function<void()> setup, std::function<bool()> runsAtOnce = {});
// Every maker of a Qt Quick window or of an engine that makes them calls this first. It also registers
// the faces the views use, which a window existing then would lay its text out again for.
void beforeFirstQuickWindow();
// Whether `beforeFirstQuickWindow` would return without waiting: what can wait for a window, such as
// one built ahead, asks this first.
bool quickWindowsSetUpAtOnce();
// Runs `then` on `context`'s thread once `beforeFirstQuickWindow` would not wait: at once where it would not,
// else when it is next seen not to (it is asked again every 50 ms). Nothing runs once `context` is gone.
void whenQuickWindowsSetUpAtOnce(QObject* context, std::function<void()> then);
// A new view, made after that setup.
std::unique_ptr<QQuickView> makeQuickView();

}  // namespace tessaline
