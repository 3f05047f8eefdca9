#pragma once

#include "platform/panel/PanelCorners.h"

#include <QHash>
#include <QObject>
#include <optional>

class QWindow;

namespace platform {

// The window system's side of cutting a window to its plate.
class WindowShapes {
public:
    virtual ~WindowShapes() = default;
    // Whether a compositing manager draws the windows (then transparency just works).
    virtual bool compositorRunning() = 0;
    // The window's visible outline in device pixels; none: the whole window.
    virtual void setBoundingShape(QWindow& window, const std::optional<QRegion>& shape) = 0;
};

// Keeps each followed window cut to its plate while no compositor runs, and whole while one does:
// on every show, resize and compositor change.
class CornerKeeper final : public QObject {
public:
    explicit CornerKeeper(WindowShapes& shapes);
    ~CornerKeeper() override;

    // Following the same window again replaces its plate.
    void follow(QWindow& window, PanelCornersSource corners);
    // A compositor started or stopped (or may have): asks again and reshapes every window.
    void recheckCompositor();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Followed {
        PanelCornersSource corners;
        std::optional<QRegion> applied;  // what the window was last given; none: untouched or whole
    };
    void apply(QWindow& window);

    WindowShapes& shapes_;
    QHash<QWindow*, Followed> windows_;
    std::optional<bool> compositor_;
};

}  // namespace platform
