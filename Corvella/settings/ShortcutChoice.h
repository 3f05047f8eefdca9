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

    // The letters as choices titled as chords with the modifier ("Alt+K").
    static QList<ShortcutChoice> choices(const QStringList& letters, VoiceModifierKey modifier);
    static QString modifierGlyph(VoiceModifierKey modifier);
    // The modifier held with a letter, as the chord is written ("Super+S").
    static QString withLetter(VoiceModifierKey modifier, const QString& letter);
    // The text of the key cap standing for a stored modifier ("Alt", "Shift", "fn"); an unknown one is Alt.
    static QString modifierSymbol(const QString& storedKey);
    // The selected choice: the first whose value equals the selection exactly.
    static std::optional<ShortcutChoice> selected(const QList<ShortcutChoice>& choices, const QString& selection);
    static QVariantList toVariant(const QList<ShortcutChoice>& choices);
};

}  // namespace corvella
