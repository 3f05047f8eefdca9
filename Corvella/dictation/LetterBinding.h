#pragma once

#include "Corvella/dictation/DictationNeighbours.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QUuid>

namespace corvella {

// How one dictation is treated, chosen by tapping a letter while the dictation key is held.
struct LetterBinding {
    enum class Kind { language, translation, preset };
    Kind kind = Kind::language;
    QString code;  // language code (language, translation)
    QUuid id;      // preset identifier

    static LetterBinding language(QString code) { return {Kind::language, std::move(code), {}}; }
    static LetterBinding translation(QString languageCode) { return {Kind::translation, std::move(languageCode), {}}; }
    static LetterBinding preset(QUuid id) { return {Kind::preset, {}, id}; }
    bool operator==(const LetterBinding&) const = default;

    using Table = QHash<QString, LetterBinding>;
    // Reads the three sources afresh: language shortcut over translation mapping over preset.
    static Table all(const DictationNeighbours& sources = DictationNeighbours::shared());
    // Letters that presets and translations hold, read from those sources themselves: a language
    // must not take one, whatever the merged table above shows.
    static QSet<QString> takenByPresetsAndTranslations(const DictationNeighbours& sources = DictationNeighbours::shared());
    // A stored letter as it binds: one letter A-Z, trimmed and upper-cased; none otherwise.
    static std::optional<QString> boundLetter(const QString& stored);
};

}  // namespace corvella
