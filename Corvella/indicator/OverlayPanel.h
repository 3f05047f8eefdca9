#pragma once

#include "platform/panel/PanelWindowing.h"

#include <QObject>
#include <QSize>
#include <QUrl>
#include <QVariantMap>
#include <functional>
#include <memory>

class QKeyEvent;
class QQuickView;
class QWindow;

namespace corvella {

// The floating, keyboard-driven panel opened over whatever the user is doing (note search, quick
// capture). It takes the keyboard focus, stays above other windows on every desktop, closes on
// Escape unless an input method is composing, and lets its owner handle the keys typed into it.
class OverlayPanel : public QObject {
    Q_OBJECT
public:
    OverlayPanel(QSize contentSize, const QUrl& rootView, const QVariantMap& initialProperties = {},
                 std::unique_ptr<platform::PanelWindowing> windowing = {}, QObject* parent = nullptr);
    ~OverlayPanel() override;

    std::function<void()> onResignKey;
    std::function<bool(QKeyEvent*)> keyHandler;

    void present();
    Q_INVOKABLE void close();
    bool isVisible() const;
    bool hasKeyMonitor() const { return keyMonitor_; }
    QQuickView* window() const { return view_.get(); }

    // The decision for one key press of this application: true when the panel consumed it.
    bool handleKey(QKeyEvent* event, QWindow* eventWindow);
    // Whether the focused text field of `window` holds uncommitted input-method text.
    static bool isComposing(QWindow* window);
    // Whether the focus is in a pop-up (a menu) open in the window.
    static bool isInPopup(QWindow* window);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::unique_ptr<platform::PanelWindowing> windowing_;
    std::unique_ptr<QQuickView> view_;
    bool keyMonitor_ = false;
    bool prepared_ = false;
};

}  // namespace corvella
