#pragma once

#include <functional>
#include <memory>

class QQuickView;

namespace tessaline {

// What has to be done once before the process's first Qt Quick window, such as choosing how Qt
// Quick draws, is set by the application at start and run by whatever makes the first window, so
// a process that shows none (one living in the tray) never pays for it. Main thread only.
void setBeforeFirstQuickWindow(std::function<void()> setup);
// Every maker of a Qt Quick window or of an engine that makes them calls this first.
void beforeFirstQuickWindow();
// A new view, made after that setup.
std::unique_ptr<QQuickView> makeQuickView();

}  // namespace tessaline
