#pragma once

#include <QString>
#include <array>
#include <cstdint>
#include <optional>
#include <span>

namespace tessaline {
class Preferences;
}

namespace corvella {

// The key that drives dictation; also used for the rewrite key and the language keys.
// Key codes are the internal (ANSI virtual) key codes the key layer translates to.
enum class VoiceModifierKey { fn, control, option, command, optionLeft, commandLeft, controlRight, shiftRight };

namespace VoiceModifierKeys {
std::span<const VoiceModifierKey> all();
QString rawValue(VoiceModifierKey key);
std::optional<VoiceModifierKey> fromRaw(const QString& raw);
QString keyName(VoiceModifierKey key);
// "Right Alt", "Left Super", "Fn".
QString displayName(VoiceModifierKey key);
// The text on the key's cap: "Alt", "Super", "Ctrl", "Shift", "fn".
QString capText(VoiceModifierKey key);
std::uint16_t keyCode(VoiceModifierKey key);
std::uint64_t flagMask(VoiceModifierKey key);
std::optional<VoiceModifierKey> forKeyCode(std::uint16_t keyCode);
// The X server cannot report the fn key; it is offered but shown as unavailable.
bool isAvailable(VoiceModifierKey key);
}  // namespace VoiceModifierKeys

// Event-flag masks the key layer reports.
namespace EventFlags {
constexpr std::uint64_t shift = 0x20000;
constexpr std::uint64_t control = 0x40000;
constexpr std::uint64_t option = 0x80000;
constexpr std::uint64_t command = 0x100000;
constexpr std::uint64_t function = 0x800000;
}  // namespace EventFlags

// How this desktop writes a chord: the held modifiers in the usual order (Ctrl, Alt, Shift, Super),
// then the key, joined by "+" ("Ctrl+Alt+C"); without a key, the modifiers alone.
QString chordLabel(std::uint64_t eventFlags, const QString& key = {});

enum class VoiceActivationMode { toggleRecording, holdToRecord, doubleTapToStart };
enum class VoiceOutputMode { inputDirectly, copyToClipboard, inputAndCopy };
enum class VoiceAudioDuckMode { mute, duck, off };

QString toString(VoiceActivationMode mode);
QString toString(VoiceOutputMode mode);
QString toString(VoiceAudioDuckMode mode);
std::optional<VoiceActivationMode> voiceActivationModeFromString(const QString& raw);
std::optional<VoiceOutputMode> voiceOutputModeFromString(const QString& raw);
std::optional<VoiceAudioDuckMode> voiceAudioDuckModeFromString(const QString& raw);

QString title(VoiceActivationMode mode);
QString title(VoiceOutputMode mode);
QString title(VoiceAudioDuckMode mode);
QString symbolName(VoiceActivationMode mode);
QString symbolName(VoiceOutputMode mode);
QString symbolName(VoiceAudioDuckMode mode);

// The stored choices; a missing or unrecognised value reads as the documented default.
namespace VoiceSettings {
VoiceModifierKey dictationKey(const tessaline::Preferences& prefs);
VoiceActivationMode activationMode(const tessaline::Preferences& prefs);
std::optional<VoiceModifierKey> rewriteKey(const tessaline::Preferences& prefs);
VoiceOutputMode outputMode(const tessaline::Preferences& prefs);
VoiceAudioDuckMode audioDuckMode(const tessaline::Preferences& prefs);
}  // namespace VoiceSettings

enum class SessionState { idle, recording, transcribing, translating, enhancing };
// The state's name as views read it ("idle", "recording", …).
QString stateName(SessionState state);

struct BeamRGB {
    double r, g, b;
    bool operator==(const BeamRGB&) const = default;
};
std::array<BeamRGB, 7> voiceBeamPalette(bool dark);

}  // namespace corvella
