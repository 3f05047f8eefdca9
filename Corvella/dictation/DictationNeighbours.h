#pragma once

#include "Corvella/dictation/TypedKey.h"

#include <QObject>
#include <QSet>
#include <QString>
#include <QUuid>
#include <functional>
#include <optional>
#include <vector>

namespace corvella {

// What the dictation keys take from their neighbours (rewriting presets, translation mappings,
// language shortcuts, the enhancement block list, the correction watcher). The owners of those
// settings install their readers here at start-up; until then each reads as empty.
struct PresetLetter {
    QUuid id;
    std::optional<QString> shortcutLetter;  // already normalised by the preset's owner
};
struct TranslationLetter {
    QString letter;
    QString languageCode;
};
struct LanguageShortcutEntry {
    QString languageCode;
    QString letter;
    std::optional<QString> modifierKey;  // raw value of a VoiceModifierKey
};

struct DictationNeighbours {
    std::function<std::vector<PresetLetter>()> loadPresets;
    std::function<std::vector<TranslationLetter>()> loadTranslationMappings;
    std::function<std::vector<LanguageShortcutEntry>()> loadLanguageShortcuts;
    std::function<bool()> rewriteModeIsEveryTime;
    std::function<QSet<QString>()> loadBlocklist;
    TypedKeyClassifier typedKey;

    std::vector<PresetLetter> presets() const { return loadPresets ? loadPresets() : std::vector<PresetLetter>{}; }
    std::vector<TranslationLetter> translationMappings() const {
        return loadTranslationMappings ? loadTranslationMappings() : std::vector<TranslationLetter>{};
    }
    std::vector<LanguageShortcutEntry> languageShortcuts() const {
        return loadLanguageShortcuts ? loadLanguageShortcuts() : std::vector<LanguageShortcutEntry>{};
    }
    bool everyDictationRewritten() const { return rewriteModeIsEveryTime && rewriteModeIsEveryTime(); }
    QSet<QString> blocklist() const { return loadBlocklist ? loadBlocklist() : QSet<QString>{}; }

    static DictationNeighbours& shared();
};

// "letterBindingsDidChange" and "translationMappingsDidChange": the letter sources emit these
// after a save that may change the letters they assign.
class LetterBindingNotices : public QObject {
    Q_OBJECT
public:
    static LetterBindingNotices& shared();
signals:
    void letterBindingsDidChange();
    void translationMappingsDidChange();
};

}  // namespace corvella
