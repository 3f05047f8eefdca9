#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

namespace tessaline {
class Preferences;
}

namespace corvella {

// A letter that, tapped during a dictation, translates it into a language.
struct TranslationMapping {
    QString letter;        // one upper-case ASCII letter
    QString languageCode;  // minimal identifier, "de"
    QString displayName;
    bool operator==(const TranslationMapping&) const = default;

    // "voice_translation_mappings"; an element that cannot be read is skipped.
    static QList<TranslationMapping> loadAll(tessaline::Preferences& prefs);
    // Stores the list and announces "translationMappingsDidChange".
    static void saveAll(tessaline::Preferences& prefs, const QList<TranslationMapping>& mappings);
    static QByteArray encodeList(const QList<TranslationMapping>& mappings);
};

}  // namespace corvella
