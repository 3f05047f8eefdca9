#include "Corvella/settings/KeyRecorder.h"

#include "platform/keys/KeyCodes.h"
#include "platform/keys/KeyState.h"

#include <QCoreApplication>

namespace corvella {

namespace {
// In the order they are checked; Left Ctrl, Left Super and Left Shift are never taken.
constexpr VoiceModifierKey recordableKeys[] = {VoiceModifierKey::option,  VoiceModifierKey::optionLeft,
                                               VoiceModifierKey::command, VoiceModifierKey::controlRight,
                                               VoiceModifierKey::fn,      VoiceModifierKey::shiftRight};

QSet<std::uint16_t> recordableCodes() {
    QSet<std::uint16_t> out;
    for (VoiceModifierKey key : recordableKeys) out.insert(VoiceModifierKeys::keyCode(key));
    return out;
}
}  // namespace

KeyRecorder::KeyRecorder(QObject* parent) : KeyRecorder(platform::KeyState::createX11(), parent) {}

KeyRecorder::KeyRecorder(std::shared_ptr<platform::KeyState> hardware, QObject* parent)
    : QObject(parent), hardware_(std::move(hardware)) {
    timer_.setInterval(50);
    connect(&timer_, &QTimer::timeout, this, &KeyRecorder::poll);
}

KeyRecorder::~KeyRecorder() = default;

void KeyRecorder::setActive(bool on) {
    if (on == active()) return;
    if (on) {
        alreadyDown_ = hardware_ ? hardware_->down(recordableCodes()) : QSet<std::uint16_t>{};
        timer_.start();
    } else {
        timer_.stop();
    }
    emit activeChanged();
}

void KeyRecorder::capture(VoiceModifierKey key, bool delivered) {
    if (captured_ == key && wasDelivered_ == delivered) return;
    captured_ = key;
    wasDelivered_ = delivered;
    emit changed();
}

void KeyRecorder::keyEvent(int x11KeyCode, bool down) {
    if (!down || x11KeyCode < 0) return;
    const auto code = platform::internalKeyCodeForX11(static_cast<std::uint32_t>(x11KeyCode));
    if (!code) return;
    for (VoiceModifierKey key : recordableKeys)
        if (VoiceModifierKeys::keyCode(key) == *code) return capture(key, true);
}

void KeyRecorder::poll() {
    const QSet<std::uint16_t> down = hardware_ ? hardware_->down(recordableCodes()) : QSet<std::uint16_t>{};
    for (VoiceModifierKey key : recordableKeys) {
        const std::uint16_t code = VoiceModifierKeys::keyCode(key);
        if (!down.contains(code)) {
            alreadyDown_.remove(code);
            continue;
        }
        if (alreadyDown_.contains(code)) continue;
        alreadyDown_.insert(code);
        // The event may already have arrived; then the key was delivered.
        if (captured_ == key && wasDelivered_) continue;
        capture(key, false);
    }
}

QString KeyRecorder::captured() const {
    return captured_ ? VoiceModifierKeys::rawValue(*captured_) : QString();
}

QString KeyRecorder::symbol() const {
    return captured_ ? QString() : QStringLiteral("keyboard.badge.ellipsis");
}

QString KeyRecorder::keyText() const {
    return captured_ ? VoiceModifierKeys::capText(*captured_) : QString();
}

QString KeyRecorder::title() const {
    return captured_ ? VoiceModifierKeys::displayName(*captured_)
                     : QCoreApplication::translate("KeyRecorder", "Press the key you want");
}

QString KeyRecorder::hint() const {
    if (!captured_)
        return QCoreApplication::translate("KeyRecorder",
                                           "Either Alt key, or Super, Ctrl and Shift on the right of your keyboard. "
                                           "Anything else is left alone.");
    if (!wasDelivered_)
        return QCoreApplication::translate("KeyRecorder",
                                           "Something else on this computer is already taking this key, so Corvella "
                                           "may never see it. Quit whatever that is, or pick a different key.");
    if (*captured_ == VoiceModifierKey::shiftRight)
        return QCoreApplication::translate("KeyRecorder",
                                           "Corvella takes Right Shift over completely, so capitals and symbols from "
                                           "your right hand stop working. Left Shift still does them.");
    return QCoreApplication::translate("KeyRecorder",
                                       "Corvella takes this key over completely, so anything else using it stops "
                                       "working.");
}

}  // namespace corvella
