#include "Corvella/shell/ApplicationShortcut.h"

#include <QCoreApplication>
#include <QKeyEvent>

namespace corvella {

ApplicationShortcut::ApplicationShortcut(const QKeySequence& key, std::function<void()> action, QObject* parent)
    : QObject(parent), key_(key), action_(std::move(action)) {
    QCoreApplication::instance()->installEventFilter(this);
}

ApplicationShortcut::~ApplicationShortcut() {
    if (QCoreApplication* app = QCoreApplication::instance()) app->removeEventFilter(this);
}

bool ApplicationShortcut::eventFilter(QObject* watched, QEvent* event) {
    // A key press reaches its window first and is then passed on to the focused item or widget:
    // looking at the window's copy sees each press once.
    if (event->type() != QEvent::KeyPress || !watched->isWindowType()) return false;
    const auto* key = static_cast<const QKeyEvent*>(event);
    if (key->isAutoRepeat()) return false;
    const QKeySequence pressed(QKeyCombination(key->modifiers() & ~Qt::KeypadModifier, Qt::Key(key->key())));
    if (pressed != key_) return false;
    if (action_) action_();
    return true;
}

}  // namespace corvella
