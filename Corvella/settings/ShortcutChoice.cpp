#include "Corvella/settings/ShortcutChoice.h"

#include <QVariantMap>

namespace corvella {

QString ShortcutChoice::modifierGlyph(VoiceModifierKey modifier) {
    switch (modifier) {
        case VoiceModifierKey::fn:
            return QStringLiteral("fn");
        case VoiceModifierKey::control:
        case VoiceModifierKey::controlRight:
            return QStringLiteral("\u2303");
        case VoiceModifierKey::option:
        case VoiceModifierKey::optionLeft:
            return QStringLiteral("\u2325");
        case VoiceModifierKey::command:
        case VoiceModifierKey::commandLeft:
            return QStringLiteral("\u2318");
        case VoiceModifierKey::shiftRight:
            return QStringLiteral("\u21E7");
    }
    return {};
}

QString ShortcutChoice::modifierSymbol(const QString& storedKey) {
    const auto key = VoiceModifierKeys::fromRaw(storedKey);
    if (!key) return QStringLiteral("option");
    switch (*key) {
        case VoiceModifierKey::fn:
            return QStringLiteral("globe");
        case VoiceModifierKey::control:
        case VoiceModifierKey::controlRight:
            return QStringLiteral("control");
        case VoiceModifierKey::command:
        case VoiceModifierKey::commandLeft:
            return QStringLiteral("command");
        case VoiceModifierKey::shiftRight:
            return QStringLiteral("shift");
        case VoiceModifierKey::option:
        case VoiceModifierKey::optionLeft:
            break;
    }
    return QStringLiteral("option");
}

QList<ShortcutChoice> ShortcutChoice::choices(const QStringList& letters, VoiceModifierKey modifier) {
    QList<ShortcutChoice> out;
    const QString glyph = modifierGlyph(modifier);
    for (const QString& letter : letters) out.append({letter, letter, glyph + letter});
    return out;
}

std::optional<ShortcutChoice> ShortcutChoice::selected(const QList<ShortcutChoice>& choices, const QString& selection) {
    for (const ShortcutChoice& c : choices)
        if (c.value == selection) return c;
    return std::nullopt;
}

QVariantList ShortcutChoice::toVariant(const QList<ShortcutChoice>& choices) {
    QVariantList out;
    for (const ShortcutChoice& c : choices)
        out.append(QVariantMap{{QStringLiteral("value"), c.value},
                               {QStringLiteral("glyph"), c.glyph},
                               {QStringLiteral("title"), c.title}});
    return out;
}

}  // namespace corvella
