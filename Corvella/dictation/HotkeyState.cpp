#include "Corvella/dictation/HotkeyState.h"

#include <array>

namespace corvella {

namespace {
constexpr std::array<std::pair<char, std::uint16_t>, 26> letterCodes{{
    {'A', 0},  {'B', 11}, {'C', 8},  {'D', 2},  {'E', 14}, {'F', 3},  {'G', 5},  {'H', 4},  {'I', 34},
    {'J', 38}, {'K', 40}, {'L', 37}, {'M', 46}, {'N', 45}, {'O', 31}, {'P', 35}, {'Q', 12}, {'R', 15},
    {'S', 1},  {'T', 17}, {'U', 32}, {'V', 9},  {'W', 13}, {'X', 7},  {'Y', 16}, {'Z', 6},
}};
}  // namespace

std::optional<QString> letterForKeyCode(std::uint16_t keyCode) {
    for (auto [letter, code] : letterCodes)
        if (code == keyCode) return QString(QChar(letter));
    return std::nullopt;
}

std::optional<VoiceModifierKey> HotkeyState::matchingKey(std::uint16_t keyCode) const {
    if (VoiceModifierKeys::keyCode(modifierKey) == keyCode) return modifierKey;
    if (rewriteModifierKey && VoiceModifierKeys::keyCode(*rewriteModifierKey) == keyCode) return rewriteModifierKey;
    for (const auto& [key, code] : languageKeys)
        if (VoiceModifierKeys::keyCode(key) == keyCode) return key;
    return std::nullopt;
}

std::optional<QString> HotkeyState::languageForActiveKey() const {
    if (!activeKey || *activeKey == modifierKey || activeKey == rewriteModifierKey) return std::nullopt;
    auto it = languageKeys.find(*activeKey);
    if (it == languageKeys.end()) return std::nullopt;
    return it->second;
}

VoiceModifierKey HotkeyState::keyForFlags(std::uint16_t keyCode) const {
    if (auto key = matchingKey(keyCode)) return *key;
    return activeKey.value_or(modifierKey);
}

void HotkeyState::activate() {
    isActive = true;
    if (activationMode != VoiceActivationMode::holdToRecord) isToggleLocked = true;
    events.push_back(
        HotkeyEvent::activate(rewriteModifierKey && rewriteModifierKey == activeKey, languageForActiveKey()));
}

void HotkeyState::deactivate() {
    isActive = false;
    isToggleLocked = false;
    lastModifierTapTime.reset();
    events.push_back(HotkeyEvent::deactivate(armedBinding));
    armedBinding.reset();
    activeKey.reset();
}

void HotkeyState::modifierPressed(VoiceModifierKey key) {
    switch (activationMode) {
        case VoiceActivationMode::toggleRecording:
            if (isToggleLocked) {
                deactivate();
                isModifierDown = true;
            } else if (!isModifierDown) {
                isModifierDown = true;
                activeKey = key;
                activate();
            }
            return;
        case VoiceActivationMode::holdToRecord:
            if (!isModifierDown) {
                isModifierDown = true;
                activeKey = key;
                activate();
            }
            return;
        case VoiceActivationMode::doubleTapToStart: {
            if (isModifierDown) return;
            isModifierDown = true;
            if (isToggleLocked) {
                deactivate();
                return;
            }
            const auto t = now();
            if (lastModifierTapTime && t - *lastModifierTapTime < doubleTapWindow) {
                lastModifierTapTime.reset();
                activeKey = key;
                activate();
            } else {
                lastModifierTapTime = t;
            }
            return;
        }
    }
}

bool HotkeyState::flagsChanged(std::uint16_t keyCode, bool isDown) {
    const auto key = matchingKey(keyCode);
    if (!key) {
        if (!isDown && isModifierDown) {
            isModifierDown = false;
            if (activationMode == VoiceActivationMode::holdToRecord && isActive) deactivate();
        }
        return false;
    }
    if (!isDown) {
        if (!activeKey || *activeKey == *key) {
            isModifierDown = false;
            if (activationMode == VoiceActivationMode::holdToRecord && isActive) deactivate();
        }
    } else {
        modifierPressed(*key);
    }
    return isActive || isModifierDown;
}

bool HotkeyState::keyDown(std::uint16_t keyCode, std::uint64_t flags, std::optional<TypedKey> typedKey) {
    const bool held = flags & VoiceModifierKeys::flagMask(activeKey.value_or(modifierKey));
    const bool consumed = handleKeyDown(keyCode, held);
    if (!consumed && typedKey) events.push_back(HotkeyEvent::typedKey(std::move(*typedKey)));
    return consumed;
}

bool HotkeyState::handleKeyDown(std::uint16_t keyCode, bool held) {
    if (keyCode == kEscapeKeyCode) return escape();
    if (isActive) {
        if (isModifierDown && armLetter(keyCode)) return true;
        if (isActive && activationMode == VoiceActivationMode::holdToRecord && !held) {
            isModifierDown = false;
            deactivate();
            return false;
        }
    }
    if (activationMode != VoiceActivationMode::holdToRecord && isModifierDown && !held) isModifierDown = false;
    return false;
}

bool HotkeyState::armLetter(std::uint16_t keyCode) {
    if (!isActive || !isModifierDown) return false;
    const auto letter = letterForKeyCode(keyCode);
    if (!letter) return false;
    auto it = bindings.constFind(*letter);
    if (it == bindings.constEnd()) return false;
    armedBinding = *it;
    events.push_back(HotkeyEvent::letterBound(*it));
    return true;
}

bool HotkeyState::escape() {
    if (!isActive) {
        firstEscapeTime.reset();
        return false;
    }
    const auto t = now();
    if (firstEscapeTime && t - *firstEscapeTime < doubleTapWindow) {
        firstEscapeTime.reset();
        isActive = false;
        isToggleLocked = false;
        lastModifierTapTime.reset();
        armedBinding.reset();
        events.push_back(HotkeyEvent::cancel());
        return true;
    }
    firstEscapeTime = t;
    return false;
}

void HotkeyState::resetTransient() {
    isActive = isModifierDown = isToggleLocked = false;
    firstEscapeTime.reset();
    lastModifierTapTime.reset();
    armedBinding.reset();
    activeKey.reset();
    events.clear();
}

void HotkeyState::reconcile(std::uint64_t currentFlags) {
    const auto key = activeKey.value_or(modifierKey);
    if (isModifierDown && !(currentFlags & VoiceModifierKeys::flagMask(key))) {
        isModifierDown = false;
        if (activationMode == VoiceActivationMode::holdToRecord && isActive) deactivate();
    }
}

std::vector<HotkeyEvent> HotkeyState::takeEvents() {
    std::vector<HotkeyEvent> taken;
    taken.swap(events);
    return taken;
}

std::vector<std::uint16_t> HotkeyState::keysItMayConsume() const {
    std::vector<std::uint16_t> codes{VoiceModifierKeys::keyCode(modifierKey)};
    if (rewriteModifierKey) codes.push_back(VoiceModifierKeys::keyCode(*rewriteModifierKey));
    for (const auto& [key, code] : languageKeys) codes.push_back(VoiceModifierKeys::keyCode(key));
    if (isActive) {
        codes.push_back(kEscapeKeyCode);
        if (isModifierDown)
            for (auto [letter, code] : letterCodes)
                if (bindings.contains(QString(QChar(letter)))) codes.push_back(code);
    }
    return codes;
}

}  // namespace corvella
