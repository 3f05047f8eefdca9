#include "Corvella/settings/ShortcutChoice.h"

#include <QVariantMap>

namespace corvella {

QString ShortcutChoice::modifierGlyph(VoiceModifierKey modifier) {
    return VoiceModifierKeys::capText(modifier);
}

QString ShortcutChoice::withLetter(VoiceModifierKey modifier, const QString& letter) {
    return chordLabel(VoiceModifierKeys::flagMask(modifier), letter);
}

QString ShortcutChoice::modifierSymbol(const QString& storedKey) {
    return modifierGlyph(VoiceModifierKeys::fromRaw(storedKey).value_or(VoiceModifierKey::option));
}

QList<ShortcutChoice> ShortcutChoice::choices(const QStringList& letters, VoiceModifierKey modifier) {
    QList<ShortcutChoice> out;
    for (const QString& letter : letters) out.append({letter, letter, withLetter(modifier, letter)});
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
