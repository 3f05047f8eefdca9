#pragma once

#include "platform/panel/PanelCorners.h"

#include <QHash>
#include <QList>
#include <QString>
#include <memory>

class QWindow;

namespace platform {

// The window-system side of floating panels: a panel that never takes the keyboard focus, floats
// above other windows on every desktop and lets clicks through where it says so.
class PanelWindowing {
public:
    virtual ~PanelWindowing() = default;

    // Before the first show: a frameless window that the window manager never focuses (no input
    // hint, notification type), kept above the others and on every desktop.
    virtual void prepareNonActivating(QWindow& window) = 0;
    // Before the first show: a frameless floating window that does take the keyboard focus.
    virtual void prepareKeyPanel(QWindow& window) = 0;
    // After each show: above every other window and sticky on all desktops.
    virtual void joinOverlaySpace(QWindow& window) = 0;
    // Clicks go to whatever lies under the window (true) or to the window itself (false).
    virtual void setClickThrough(QWindow& window, bool through) = 0;
    // Once, after creating the window. Without a compositing manager a transparent window shows black
    // where it is transparent: the window is then cut to its visible plate, on every show and resize
    // and when a compositor starts or stops; with one it stays whole. Calling again replaces the plate.
    // The input shape (click-through) is left alone.
    virtual void roundCorners(QWindow& window, PanelCornersSource corners) = 0;
};

// The X11 implementation when the application runs on xcb, else one that sets Qt's window flags only.
std::unique_ptr<PanelWindowing> makePanelWindowing();

// Records what it was asked, for tests of the panels' own logic.
class FakePanelWindowing final : public PanelWindowing {
public:
    void prepareNonActivating(QWindow&) override { calls << QStringLiteral("prepareNonActivating"); }
    void prepareKeyPanel(QWindow&) override { calls << QStringLiteral("prepareKeyPanel"); }
    void joinOverlaySpace(QWindow&) override { calls << QStringLiteral("joinOverlaySpace"); }
    void setClickThrough(QWindow&, bool through) override {
        clickThrough = through;
        calls << (through ? QStringLiteral("clickThrough") : QStringLiteral("clickable"));
    }
    void roundCorners(QWindow& window, PanelCornersSource source) override {
        corners.insert(&window, std::move(source));
    }
    QList<QString> calls;
    QHash<const QWindow*, PanelCornersSource> corners;  // each window's plate
    bool clickThrough = false;
};

}  // namespace platform
