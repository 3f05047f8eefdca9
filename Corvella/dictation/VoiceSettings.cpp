#include "Corvella/dictation/VoiceSettings.h"

#include "TessalineUtils/Preferences.h"
#include "TessalineUtils/SettingsKey.h"

#include <QCoreApplication>
#include <QStringList>

namespace corvella {

using tessaline::SettingsKey;
using tessaline::SettingsKeys::rawValue;

namespace {

struct KeyInfo {
    VoiceModifierKey key;
    const char* raw;
    const char* name;
    int side;  // -1 left, 1 right, 0 none
    std::uint16_t code;
    std::uint64_t mask;
};

constexpr std::array<KeyInfo, 8> keyTable{{
    {VoiceModifierKey::fn, "fn", "Fn", 0, 63, EventFlags::function},
    {VoiceModifierKey::control, "control", "Ctrl", -1, 59, EventFlags::control},
    {VoiceModifierKey::option, "option", "Alt", 1, 61, EventFlags::option},
    {VoiceModifierKey::command, "command", "Super", 1, 54, EventFlags::command},
    {VoiceModifierKey::optionLeft, "optionLeft", "Alt", -1, 58, EventFlags::option},
    {VoiceModifierKey::commandLeft, "commandLeft", "Super", -1, 55, EventFlags::command},
    {VoiceModifierKey::controlRight, "controlRight", "Ctrl", 1, 62, EventFlags::control},
    {VoiceModifierKey::shiftRight, "shiftRight", "Shift", 1, 60, EventFlags::shift},
}};

// The words of the modifiers in the order chords are written.
struct ChordWord {
    std::uint64_t flag;
    const char* word;
};
constexpr std::array<ChordWord, 5> chordWords{{
    {EventFlags::function, "fn"},
    {EventFlags::control, "Ctrl"},
    {EventFlags::option, "Alt"},
    {EventFlags::shift, "Shift"},
    {EventFlags::command, "Super"},
}};

constexpr std::array<VoiceModifierKey, 8> allKeys{VoiceModifierKey::fn,           VoiceModifierKey::control,
                                                  VoiceModifierKey::option,       VoiceModifierKey::command,
                                                  VoiceModifierKey::optionLeft,   VoiceModifierKey::commandLeft,
                                                  VoiceModifierKey::controlRight, VoiceModifierKey::shiftRight};

const KeyInfo& info(VoiceModifierKey key) {
    return keyTable[static_cast<std::size_t>(key)];
}

QString tr(const char* text) {
    return QCoreApplication::translate("VoiceSettings", text);
}

template <typename E, std::size_t N>
std::optional<E> parse(const QString& raw, const std::array<const char*, N>& names) {
    for (std::size_t i = 0; i < N; ++i)
        if (raw == QLatin1String(names[i])) return static_cast<E>(i);
    return std::nullopt;
}

constexpr std::array<const char*, 3> activationRaw{"toggleRecording", "holdToRecord", "doubleTapToStart"};
constexpr std::array<const char*, 3> activationTitle{"Click to Record", "Hold to Record", "Double-Tap to Record"};
constexpr std::array<const char*, 3> activationSymbol{"hand.rays.fill", "hand.tap.fill", "hand.tap.fill"};
constexpr std::array<const char*, 3> outputRaw{"inputDirectly", "copyToClipboard", "inputAndCopy"};
constexpr std::array<const char*, 3> outputTitle{"Type it in", "Copy it", "Both"};
constexpr std::array<const char*, 3> outputSymbol{"text.cursor", "doc.on.clipboard", "doc.on.clipboard.fill"};
constexpr std::array<const char*, 3> duckRaw{"mute", "duck", "off"};
constexpr std::array<const char*, 3> duckTitle{"Mute it", "Turn it down", "Leave it"};
constexpr std::array<const char*, 3> duckSymbol{"speaker.slash.fill", "speaker.wave.1.fill", "speaker.wave.2.fill"};

QString storedText(const tessaline::Preferences& prefs, SettingsKey key) {
    return prefs.string(rawValue(key)).value_or(QString());
}

}  // namespace

namespace VoiceModifierKeys {
std::span<const VoiceModifierKey> all() {
    return allKeys;
}
QString rawValue(VoiceModifierKey key) {
    return QLatin1String(info(key).raw);
}
std::optional<VoiceModifierKey> fromRaw(const QString& raw) {
    for (const auto& k : keyTable)
        if (raw == QLatin1String(k.raw)) return k.key;
    return std::nullopt;
}
QString keyName(VoiceModifierKey key) {
    return tr(info(key).name);
}
QString displayName(VoiceModifierKey key) {
    const auto& k = info(key);
    if (k.side > 0) return QCoreApplication::translate("VoiceSettings", "Right %1").arg(keyName(key));
    if (k.side < 0) return QCoreApplication::translate("VoiceSettings", "Left %1").arg(keyName(key));
    return keyName(key);
}
QString capText(VoiceModifierKey key) {
    return chordLabel(info(key).mask);
}
std::uint16_t keyCode(VoiceModifierKey key) {
    return info(key).code;
}
std::uint64_t flagMask(VoiceModifierKey key) {
    return info(key).mask;
}
std::optional<VoiceModifierKey> forKeyCode(std::uint16_t code) {
    for (const auto& k : keyTable)
        if (k.code == code) return k.key;
    return std::nullopt;
}
bool isAvailable(VoiceModifierKey key) {
    return key != VoiceModifierKey::fn;
}
}  // namespace VoiceModifierKeys

QString chordLabel(std::uint64_t eventFlags, const QString& key) {
    QStringList parts;
    for (const ChordWord& w : chordWords)
        if (eventFlags & w.flag) parts << tr(w.word);
    if (!key.isEmpty()) parts << key;
    return parts.join(u'+');
}

QString toString(VoiceActivationMode m) {
    return QLatin1String(activationRaw[static_cast<int>(m)]);
}
QString toString(VoiceOutputMode m) {
    return QLatin1String(outputRaw[static_cast<int>(m)]);
}
QString toString(VoiceAudioDuckMode m) {
    return QLatin1String(duckRaw[static_cast<int>(m)]);
}
std::optional<VoiceActivationMode> voiceActivationModeFromString(const QString& raw) {
    return parse<VoiceActivationMode>(raw, activationRaw);
}
std::optional<VoiceOutputMode> voiceOutputModeFromString(const QString& raw) {
    return parse<VoiceOutputMode>(raw, outputRaw);
}
std::optional<VoiceAudioDuckMode> voiceAudioDuckModeFromString(const QString& raw) {
    return parse<VoiceAudioDuckMode>(raw, duckRaw);
}
QString title(VoiceActivationMode m) {
    return tr(activationTitle[static_cast<int>(m)]);
}
QString title(VoiceOutputMode m) {
    return tr(outputTitle[static_cast<int>(m)]);
}
QString title(VoiceAudioDuckMode m) {
    return tr(duckTitle[static_cast<int>(m)]);
}
QString symbolName(VoiceActivationMode m) {
    return QLatin1String(activationSymbol[static_cast<int>(m)]);
}
QString symbolName(VoiceOutputMode m) {
    return QLatin1String(outputSymbol[static_cast<int>(m)]);
}
QString symbolName(VoiceAudioDuckMode m) {
    return QLatin1String(duckSymbol[static_cast<int>(m)]);
}

namespace VoiceSettings {
VoiceModifierKey dictationKey(const tessaline::Preferences& prefs) {
    return VoiceModifierKeys::fromRaw(storedText(prefs, SettingsKey::dictationKey)).value_or(VoiceModifierKey::option);
}
VoiceActivationMode activationMode(const tessaline::Preferences& prefs) {
    return voiceActivationModeFromString(storedText(prefs, SettingsKey::voiceActivationMode))
        .value_or(VoiceActivationMode::holdToRecord);
}
std::optional<VoiceModifierKey> rewriteKey(const tessaline::Preferences& prefs) {
    return VoiceModifierKeys::fromRaw(storedText(prefs, SettingsKey::rewriteKey));
}
VoiceOutputMode outputMode(const tessaline::Preferences& prefs) {
    return voiceOutputModeFromString(storedText(prefs, SettingsKey::voiceOutputMode))
        .value_or(VoiceOutputMode::inputDirectly);
}
VoiceAudioDuckMode audioDuckMode(const tessaline::Preferences& prefs) {
    return voiceAudioDuckModeFromString(storedText(prefs, SettingsKey::voiceAudioDuckMode))
        .value_or(VoiceAudioDuckMode::mute);
}
}  // namespace VoiceSettings

std::array<BeamRGB, 7> voiceBeamPalette(bool dark) {
    if (dark)
        return {{{87, 168, 255},
                 {247, 232, 114},
                 {35, 106, 222},
                 {234, 171, 5},
                 {111, 190, 255},
                 {40, 200, 190},
                 {255, 70, 120}}};
    return {
        {{35, 106, 222}, {234, 171, 5}, {15, 58, 144}, {188, 156, 0}, {40, 130, 230}, {20, 150, 150}, {235, 100, 160}}};
}

QString stateName(SessionState state) {
    switch (state) {
        case SessionState::idle:
            return QStringLiteral("idle");
        case SessionState::recording:
            return QStringLiteral("recording");
        case SessionState::transcribing:
            return QStringLiteral("transcribing");
        case SessionState::translating:
            return QStringLiteral("translating");
        case SessionState::enhancing:
            return QStringLiteral("enhancing");
    }
    return {};
}

}  // namespace corvella
