#include "platform/panel/CornerKeeper.h"

#include <QEvent>
#include <QWindow>

namespace platform {

CornerKeeper::CornerKeeper(WindowShapes& shapes) : shapes_(shapes) {}

CornerKeeper::~CornerKeeper() {
    for (auto it = windows_.cbegin(); it != windows_.cend(); ++it) it.key()->removeEventFilter(this);
}

void CornerKeeper::follow(QWindow& window, PanelCornersSource corners) {
    if (!windows_.contains(&window)) {
        window.installEventFilter(this);
        // The key, not the object: by the time it is destroyed it is no longer a QWindow.
        connect(&window, &QObject::destroyed, this, [this, key = &window] { windows_.remove(key); });
    }
    auto& followed = windows_[&window];
    followed.corners = std::move(corners);
    if (window.isVisible()) apply(window);
}

void CornerKeeper::recheckCompositor() {
    const bool running = shapes_.compositorRunning();
    if (compositor_ == running) return;
    compositor_ = running;
    for (auto it = windows_.cbegin(); it != windows_.cend(); ++it) apply(*it.key());
}

bool CornerKeeper::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Show) {
        // Before the window is mapped, so its corners never flash; the compositor may have come or
        // gone while no event could say so.
        compositor_ = shapes_.compositorRunning();
        apply(*static_cast<QWindow*>(watched));
    } else if (event->type() == QEvent::Resize) {
        apply(*static_cast<QWindow*>(watched));
    }
    return false;
}

void CornerKeeper::apply(QWindow& window) {
    const auto it = windows_.find(&window);
    if (it == windows_.end() || !window.handle()) return;
    if (!compositor_) compositor_ = shapes_.compositorRunning();
    std::optional<QRegion> wanted;
    if (!*compositor_ && it->corners) wanted = it->corners().plate(window.size(), window.devicePixelRatio());
    if (wanted == it->applied) return;
    shapes_.setBoundingShape(window, wanted);
    it->applied = wanted;
}

}  // namespace platform
