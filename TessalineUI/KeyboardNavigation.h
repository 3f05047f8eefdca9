#pragma once

#include <QObject>
#include <QPointer>

#include <QtQml/qqmlregistration.h>

class QWindow;

namespace tessaline {

// Whether a window is being used from the keyboard: from its last key of navigation until the next
// press of a mouse button. Focus rings show only then. Any item reads `KeyboardNavigation.active`
// for the window it is in.
class KeyboardNavigation final : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("read as an attached property")
    QML_ATTACHED(KeyboardNavigation)
    Q_PROPERTY(bool active READ active NOTIFY activeChanged)
public:
    // Where a key takes a view that reads through its content: a page, or a list's rows.
    enum Move { NoMove, LineUp, LineDown, PageUp, PageDown, ToStart, ToEnd };
    Q_ENUM(Move)
    // Up and Down, Page Up and Page Down alone; Home and End alone or with Ctrl (the keypad's too).
    Q_INVOKABLE static tessaline::KeyboardNavigation::Move moveFor(int key, int modifiers);

    // Starts watching the keys and mouse buttons of every Qt Quick window of the application; the
    // design system's registration does this before any window opens.
    static void watchApplication();
    // The watcher of `window`, made on first use as the window's child.
    static KeyboardNavigation* of(QWindow* window);
    static KeyboardNavigation* qmlAttachedProperties(QObject* object);

    bool active() const { return window_ ? window_->active_ : active_; }

signals:
    void activeChanged();

private:
    friend class KeyboardNavigationFilter;
    explicit KeyboardNavigation(QObject* parent) : QObject(parent) {}
    void see(const QEvent* event);
    // An attached one reads the watcher of the window its item is in now.
    void follow(QWindow* window);

    QPointer<KeyboardNavigation> window_;
    QMetaObject::Connection following_;
    bool active_ = false;
};

}  // namespace tessaline
