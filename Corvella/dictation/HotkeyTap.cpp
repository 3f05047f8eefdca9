#include "Corvella/dictation/HotkeyTap.h"

#include "Corvella/dictation/DictationNeighbours.h"
#include "TessalineErrors/Signposts.h"
#include "TessalineUtils/Logging.h"

Q_DECLARE_LOGGING_CATEGORY(lcHotkeyTap)
CORVELLA_LOG(lcHotkeyTap, "HotkeyTap")

namespace corvella {

using platform::TapKeyEvent;

HotkeyTap::HotkeyTap(HotkeyMachine& machine, Yield yield, std::unique_ptr<platform::KeyTap> tap,
                     tessaline::Clock& clock)
    : machine_(machine), yield_(std::move(yield)), tap_(std::move(tap)), clock_(clock) {}

std::unique_ptr<HotkeyTap> HotkeyTap::create(HotkeyMachine& machine, Yield yield,
                                             std::unique_ptr<platform::KeyTap> platformTap, tessaline::Clock& clock) {
    if (!platformTap) {
        qCCritical(lcHotkeyTap) << "event tap was refused";
        return nullptr;
    }
    std::unique_ptr<HotkeyTap> tap(new HotkeyTap(machine, std::move(yield), std::move(platformTap), clock));
    if (!tap->tap_->start(*tap)) {
        qCCritical(lcHotkeyTap) << "event tap was refused";
        return nullptr;
    }
    return tap;
}

HotkeyTap::~HotkeyTap() {
    stop();
}

void HotkeyTap::stop() {
    if (tap_) tap_->stop();
}

bool HotkeyTap::wantsText() {
    return !secureInput_ && machine_.withLock([](HotkeyState& s) { return s.listensForTypedKeys; });
}

std::vector<std::uint16_t> HotkeyTap::keysToIntercept() {
    return machine_.withLock([](HotkeyState& s) { return s.keysItMayConsume(); });
}

void HotkeyTap::keyShared(std::uint16_t keyCode, bool always) {
    std::lock_guard lock(sharedMutex_);
    shared_[keyCode] = always ? KeySharing::anyModifiers : KeySharing::someModifiers;
}

KeySharing HotkeyTap::sharing(std::uint16_t keyCode) const {
    std::lock_guard lock(sharedMutex_);
    const auto it = shared_.find(keyCode);
    return it == shared_.end() ? KeySharing::none : it->second;
}

bool HotkeyTap::handleKeyEvent(const TapKeyEvent& event) {
    bool consumed = false;
    std::vector<HotkeyEvent> events;
    switch (event.kind) {
        case TapKeyEvent::Kind::keyDown: {
            // Classified outside the lock, and only while someone listens and no password field has focus.
            std::optional<TypedKey> typed;
            const bool listens = machine_.withLock([](HotkeyState& s) { return s.listensForTypedKeys; });
            const auto& classify = DictationNeighbours::shared().typedKey;
            if (listens && !secureInput_ && classify) typed = classify(event.keyCode, event.flags, event.text);
            machine_.withLock([&](HotkeyState& s) {
                consumed = s.keyDown(event.keyCode, event.flags, std::move(typed));
                events = s.takeEvents();
            });
            break;
        }
        case TapKeyEvent::Kind::flagsChanged:
            machine_.withLock([&](HotkeyState& s) {
                const bool isDown = event.flags & VoiceModifierKeys::flagMask(s.keyForFlags(event.keyCode));
                consumed = s.flagsChanged(event.keyCode, isDown);
                events = s.takeEvents();
            });
            break;
        case TapKeyEvent::Kind::resync:
            qCInfo(lcHotkeyTap) << "keymap changed; held keys were read afresh";
            machine_.withLock([&](HotkeyState& s) {
                s.reconcile(event.flags);
                events = s.takeEvents();
            });
            break;
    }
    yieldEvents(events);
    return consumed;
}

void HotkeyTap::yieldEvents(const std::vector<HotkeyEvent>& events) {
    for (const auto& e : events) {
        if (e.kind == HotkeyEvent::Kind::activate) tessaline::dictationSignposter().emitEvent("key down");
        if (e.kind == HotkeyEvent::Kind::deactivate) tessaline::dictationSignposter().emitEvent("key up");
        if (yield_) yield_(e, clock_.continuous());
    }
}

}  // namespace corvella

#include "moc_DictationNeighbours.cpp"
