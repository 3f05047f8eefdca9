#pragma once

#include "Corvella/dictation/VoiceSettings.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <optional>

namespace corvella {

// One letter a shortcut picker offers: what is stored, its key cap and its menu title.
struct ShortcutChoice {
    QString value;
    QString glyph;  // the text drawn on the cap
    QString title;
    bool operator==(const ShortcutChoice&) const = default;

    // The letters as choices titled with the modifier's glyph ("⌥K").
    static QList<ShortcutChoice> choices(const QStringList& letters, VoiceModifierKey modifier);
    static QString modifierGlyph(VoiceModifierKey modifier);
    // The symbol of the key cap standing for the modifier ("option", "shift", "globe" for fn).
    static QString modifierSymbol(const QString& storedKey);
    // The selected choice: the first whose value equals the selection exactly.
    static std::optional<ShortcutChoice> selected(const QList<ShortcutChoice>& choices, const QString& selection);
    static QVariantList toVariant(const QList<ShortcutChoice>& choices);
};

}  // namespace corvella
