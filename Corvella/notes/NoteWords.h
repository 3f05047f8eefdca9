#pragma once

#include "Corvella/notes/Note.h"

#include <QString>
#include <functional>

namespace tessaline {
class Preferences;
}

namespace corvella {

// Words of a text as the ICU word rules find them; spaces and punctuation are not words.
qsizetype countWords(const QString& text);
// The text without web addresses, its words joined by single spaces.
QString stripLinks(const QString& text);
// Whether `stripLinks` of the text is not empty, and `countWords` of it: without making it, which for a long
// note takes many times its size.
bool hasWordsBesideLinks(QStringView text);
qsizetype countWordsBesideLinks(QStringView text);

// Language identification belongs to the transcription engines; the backfill only asks this.
class LanguageDetecting {
public:
    virtual ~LanguageDetecting() = default;
    // The language of `text`, starting from the language routed as `language`.
    virtual QString detectLanguage(const QString& text, const QString& language) = 0;
};

// The shortest tag that names the same language ("de-DE" → "de", "zh-Hant-TW" → "zh-TW").
QString minimalLanguageIdentifier(const QString& code);

// One pass that relabels notes stored as "en" whose transcript is in another language.
namespace NoteLanguageBackfill {
inline constexpr const char* doneKey = "note_language_backfill_v1";
// Saves each relabelled note through `saveWithoutTouch`; answers how many were relabelled.
int run(const QList<Note>& notes, const std::function<void(const Note&)>& saveWithoutTouch, LanguageDetecting& detector,
        tessaline::Preferences& defaults);
}  // namespace NoteLanguageBackfill

}  // namespace corvella
