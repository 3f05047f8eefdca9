#include "Corvella/slides/KeyEcho.h"

#include "Corvella/dictation/VoiceSettings.h"
#include "platform/keys/KeyCodes.h"

#include <QCoreApplication>
#include <QKeyEvent>

namespace corvella {

KeyEcho::KeyEcho(QObject* parent) : QObject(parent) {
    if (QCoreApplication::instance()) QCoreApplication::instance()->installEventFilter(this);
}

KeyEcho::~KeyEcho() {
    if (QCoreApplication::instance()) QCoreApplication::instance()->removeEventFilter(this);
}

void KeyEcho::setPaused(bool paused) {
    if (paused_ == paused) return;
    paused_ = paused;
    emit pausedChanged();
}

void KeyEcho::setPressedKey(const QString& key) {
    if (pressedKey_ == key) return;
    pressedKey_ = key;
    emit pressedKeyChanged();
}

void KeyEcho::handle(std::uint16_t keyCode, bool down) {
    if (paused_) return;
    using K = VoiceModifierKey;
    static const K recordable[] = {K::option, K::optionLeft, K::command, K::controlRight, K::fn, K::shiftRight};
    const auto key = VoiceModifierKeys::forKeyCode(keyCode);
    const bool known = key && std::find(std::begin(recordable), std::end(recordable), *key) != std::end(recordable);
    if (!known) {
        setPressedKey(QString());
        return;
    }
    if (!down) {
        setPressedKey(QString());
        return;
    }
    const QString raw = VoiceModifierKeys::rawValue(*key);
    setPressedKey(raw);
    emit keyPressed(raw);
}

bool KeyEcho::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) {
        auto* key = static_cast<QKeyEvent*>(event);
        // Each event reaches the filter once per receiver on its way up; the window's copy is enough.
        if (watched->isWindowType() && !key->isAutoRepeat())
            if (const auto code = platform::internalKeyCodeForX11(key->nativeScanCode()))
                handle(*code, event->type() == QEvent::KeyPress);
    }
    return false;
}

}  // namespace corvella

#include "moc_KeyEcho.cpp"
