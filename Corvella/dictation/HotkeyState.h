#pragma once

#include "Corvella/dictation/LetterBinding.h"
#include "Corvella/dictation/TypedKey.h"
#include "Corvella/dictation/VoiceSettings.h"
#include "TessalineUtils/Clock.h"

#include <QHash>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

namespace corvella {

struct HotkeyEvent {
    enum class Kind { activate, deactivate, letterBound, typedKey, cancel };
    Kind kind = Kind::cancel;
    bool rewrite = false;                  // activate
    std::optional<QString> language;       // activate
    std::optional<LetterBinding> binding;  // deactivate (armed), letterBound
    std::optional<TypedKey> typed;         // typedKey

    static HotkeyEvent activate(bool rewrite, std::optional<QString> language) {
        return {Kind::activate, rewrite, std::move(language), {}, {}};
    }
    static HotkeyEvent deactivate(std::optional<LetterBinding> armed) {
        return {Kind::deactivate, false, {}, std::move(armed), {}};
    }
    static HotkeyEvent letterBound(LetterBinding b) { return {Kind::letterBound, false, {}, std::move(b), {}}; }
    static HotkeyEvent typedKey(TypedKey key) { return {Kind::typedKey, false, {}, {}, std::move(key)}; }
    static HotkeyEvent cancel() { return {}; }
    bool operator==(const HotkeyEvent&) const = default;
};

constexpr std::uint16_t kEscapeKeyCode = 53;

// Upper-case letter of an ANSI key code, or none.
std::optional<QString> letterForKeyCode(std::uint16_t keyCode);

// Turns raw events of the dictation keys into dictation commands. Pure and synchronous:
// transitions append to `events`, which the tap drains under the machine's lock.
struct HotkeyState {
    VoiceModifierKey modifierKey = VoiceModifierKey::fn;
    VoiceActivationMode activationMode = VoiceActivationMode::holdToRecord;
    std::optional<VoiceModifierKey> rewriteModifierKey;
    std::map<VoiceModifierKey, QString> languageKeys;
    LetterBinding::Table bindings;
    bool listensForTypedKeys = false;
    bool isActive = false;
    bool isModifierDown = false;
    bool isToggleLocked = false;
    std::optional<VoiceModifierKey> activeKey;
    std::optional<tessaline::Duration> firstEscapeTime;
    std::optional<tessaline::Duration> lastModifierTapTime;
    std::optional<LetterBinding> armedBinding;
    std::vector<HotkeyEvent> events;
    static constexpr tessaline::Duration doubleTapWindow = std::chrono::milliseconds(400);

    // The continuous clock the double-tap and double-Escape windows are measured on.
    tessaline::Clock* clock = &tessaline::Clock::system();

    bool flagsChanged(std::uint16_t keyCode, bool isDown);
    bool keyDown(std::uint16_t keyCode, std::uint64_t flags, std::optional<TypedKey> typedKey);

    std::optional<VoiceModifierKey> matchingKey(std::uint16_t keyCode) const;
    std::optional<QString> languageForActiveKey() const;
    // The key whose flag the tap tests for a flags change of `keyCode`.
    VoiceModifierKey keyForFlags(std::uint16_t keyCode) const;

    // Clears the transient part; configuration, bindings and listening stay.
    void resetTransient();
    // A release that happened unseen (the tap was off): reconcile from the current flags.
    void reconcile(std::uint64_t currentFlags);
    std::vector<HotkeyEvent> takeEvents();

    // Every key code the machine may consume right now (dictation keys; letters and Escape while active).
    std::vector<std::uint16_t> keysItMayConsume() const;

private:
    void activate();
    void deactivate();
    void modifierPressed(VoiceModifierKey key);
    bool handleKeyDown(std::uint16_t keyCode, bool held);
    bool armLetter(std::uint16_t keyCode);
    bool escape();
    tessaline::Duration now() const { return clock->continuous(); }
};

// The one shared state machine and its lock.
class HotkeyMachine {
public:
    explicit HotkeyMachine(tessaline::Clock& clock = tessaline::Clock::system()) { state_.clock = &clock; }
    template <typename Fn>
    auto withLock(Fn&& fn) {
        std::lock_guard lock(mutex_);
        return fn(state_);
    }

private:
    std::mutex mutex_;
    HotkeyState state_;
};

}  // namespace corvella
