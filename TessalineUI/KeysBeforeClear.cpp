#include "TessalineUI/KeysBeforeClear.h"

#include <QKeyEvent>
#include <utility>

namespace tessaline {

namespace {
// Window system times are milliseconds that wrap around (X's every 49 days).
bool before(ulong a, ulong b) {
    return qint32(quint32(b) - quint32(a)) > 0;
}
}  // namespace

void KeysBeforeClear::setField(QQuickItem* field) {
    if (field == field_) return;
    if (field_) field_->removeEventFilter(this);
    field_ = field;
    if (field_) field_->installEventFilter(this);
    clearedAt_ = 0;
    emit fieldChanged();
}

void KeysBeforeClear::setButton(QQuickItem* button) {
    if (button == button_) return;
    if (button_) button_->removeEventFilter(this);
    button_ = button;
    if (button_) button_->installEventFilter(this);
    releasedAt_ = 0;
    emit buttonChanged();
}

void KeysBeforeClear::cleared() {
    // A press by assistive technology has no release: nothing to tell keys by.
    clearedAt_ = std::exchange(releasedAt_, 0);
}

bool KeysBeforeClear::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (watched == button_ && (type == QEvent::MouseButtonRelease || type == QEvent::TouchEnd)) {
        releasedAt_ = static_cast<QInputEvent*>(event)->timestamp();
    } else if (watched == field_ && clearedAt_ != 0 && (type == QEvent::KeyPress || type == QEvent::KeyRelease)) {
        const ulong typedAt = static_cast<QKeyEvent*>(event)->timestamp();
        if (typedAt != 0 && before(typedAt, clearedAt_)) {
            event->accept();
            return true;
        }
        // Keys come back in the order typed: none from before the click follows a later one.
        if (type == QEvent::KeyPress) clearedAt_ = 0;
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace tessaline

#include "moc_KeysBeforeClear.cpp"
