#include "TessalineUI/KeyboardNavigation.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QWindow>

#include <utility>

namespace tessaline {

// Hands the keys and mouse presses of each Qt Quick window to that window's watcher, made then if
// need be: a window's state is right from its first key, whether or not a view has asked yet.
class KeyboardNavigationFilter final : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress && event->type() != QEvent::MouseButtonPress) return false;
        if (auto* window = qobject_cast<QQuickWindow*>(watched)) KeyboardNavigation::of(window)->see(event);
        return false;
    }
};

void KeyboardNavigation::watchApplication() {
    static const QString name = QStringLiteral("tessalineKeyboardNavigation");
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || app->findChild<QObject*>(name, Qt::FindDirectChildrenOnly)) return;
    auto* filter = new KeyboardNavigationFilter(app);
    filter->setObjectName(name);
    app->installEventFilter(filter);
}

KeyboardNavigation* KeyboardNavigation::of(QWindow* window) {
    if (!window) return nullptr;
    if (auto* made = window->findChild<KeyboardNavigation*>(QString(), Qt::FindDirectChildrenOnly)) return made;
    return new KeyboardNavigation(window);
}

KeyboardNavigation* KeyboardNavigation::qmlAttachedProperties(QObject* object) {
    if (auto* window = qobject_cast<QWindow*>(object)) return of(window);
    auto* attached = new KeyboardNavigation(object);
    if (auto* item = qobject_cast<QQuickItem*>(object)) {
        connect(item, &QQuickItem::windowChanged, attached, &KeyboardNavigation::follow);
        attached->follow(item->window());
    }
    return attached;
}

KeyboardNavigation::Move KeyboardNavigation::moveFor(int key, int modifiers) {
    const auto held = Qt::KeyboardModifiers(modifiers) & ~Qt::KeypadModifier;
    if (key == Qt::Key_Home || key == Qt::Key_End) {
        if (held != Qt::NoModifier && held != Qt::ControlModifier) return NoMove;
        return key == Qt::Key_Home ? ToStart : ToEnd;
    }
    if (held != Qt::NoModifier) return NoMove;
    static constexpr std::pair<int, Move> alone[] = {
        {Qt::Key_Up, LineUp}, {Qt::Key_Down, LineDown}, {Qt::Key_PageUp, PageUp}, {Qt::Key_PageDown, PageDown}};
    for (const auto& [k, move] : alone)
        if (k == key) return move;
    return NoMove;
}

void KeyboardNavigation::follow(QWindow* window) {
    const bool was = active();
    disconnect(following_);
    window_ = of(window);
    if (window_)
        following_ = connect(window_, &KeyboardNavigation::activeChanged, this, &KeyboardNavigation::activeChanged);
    if (active() != was) emit activeChanged();
}

void KeyboardNavigation::see(const QEvent* event) {
    bool keyboard = active_;
    if (event->type() == QEvent::KeyPress) {
        switch (static_cast<const QKeyEvent*>(event)->key()) {
            case Qt::Key_Tab:
            case Qt::Key_Backtab:
            case Qt::Key_Up:
            case Qt::Key_Down:
            case Qt::Key_Left:
            case Qt::Key_Right:
            case Qt::Key_Return:
            case Qt::Key_Enter:
            case Qt::Key_Escape:
            case Qt::Key_Home:
            case Qt::Key_End:
            case Qt::Key_PageUp:
            case Qt::Key_PageDown:
                keyboard = true;
                break;
            default:
                break;
        }
    } else if (event->type() == QEvent::MouseButtonPress) {
        keyboard = false;
    }
    if (keyboard != active_) {
        active_ = keyboard;
        emit activeChanged();
    }
}

}  // namespace tessaline

#include "moc_KeyboardNavigation.cpp"
