#include "Corvella/dictation/LetterBinding.h"

namespace corvella {

DictationNeighbours& DictationNeighbours::shared() {
    static DictationNeighbours neighbours;
    return neighbours;
}

LetterBindingNotices& LetterBindingNotices::shared() {
    static LetterBindingNotices notices;
    return notices;
}

// Stored letters may carry spaces or lower case; they bind as presets' letters do: one letter A-Z.
std::optional<QString> LetterBinding::boundLetter(const QString& stored) {
    const QString letter = stored.trimmed().toUpper();
    if (letter.size() != 1 || letter[0] < QLatin1Char('A') || letter[0] > QLatin1Char('Z')) return std::nullopt;
    return letter;
}

QSet<QString> LetterBinding::takenByPresetsAndTranslations(const DictationNeighbours& sources) {
    QSet<QString> taken;
    for (const auto& preset : sources.presets())
        if (preset.shortcutLetter)
            if (auto letter = boundLetter(*preset.shortcutLetter)) taken.insert(*letter);
    for (const auto& mapping : sources.translationMappings())
        if (auto letter = boundLetter(mapping.letter)) taken.insert(*letter);
    return taken;
}

LetterBinding::Table LetterBinding::all(const DictationNeighbours& sources) {
    Table table;
    for (const auto& preset : sources.presets())
        if (preset.shortcutLetter) table.insert(*preset.shortcutLetter, LetterBinding::preset(preset.id));
    for (const auto& mapping : sources.translationMappings())
        if (auto letter = boundLetter(mapping.letter))
            table.insert(*letter, LetterBinding::translation(mapping.languageCode));
    for (const auto& shortcut : sources.languageShortcuts())
        if (auto letter = boundLetter(shortcut.letter))
            table.insert(*letter, LetterBinding::language(shortcut.languageCode));
    return table;
}

}  // namespace corvella
