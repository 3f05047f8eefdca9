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

LetterBinding::Table LetterBinding::all(const DictationNeighbours& sources) {
    Table table;
    for (const auto& preset : sources.presets())
        if (preset.shortcutLetter) table.insert(*preset.shortcutLetter, LetterBinding::preset(preset.id));
    for (const auto& mapping : sources.translationMappings())
        table.insert(mapping.letter, LetterBinding::translation(mapping.languageCode));
    for (const auto& shortcut : sources.languageShortcuts())
        table.insert(shortcut.letter, LetterBinding::language(shortcut.languageCode));
    return table;
}

}  // namespace corvella
