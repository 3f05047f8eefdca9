#pragma once

#include <QSet>
#include <QString>
#include <optional>

#include "Corvella/postprocess/NormalizationLanguage.h"

namespace corvella {

// The language a transcript was spoken in, as the engine or the language recogniser gives it;
// none when neither knows.
using TranscriptLanguage = std::optional<NormalizationLanguage>;

// Words that mean one thing in one language and another in the next. The stages consult these
// so that a word of one enabled language is never rewritten as a number or dropped as a filler
// because of another.
namespace LanguageWords {

// Articles, demonstrative-free determiners and possessives of the languages, lower case. A word
// right after one of them is used as a noun ("the comma", "der Punkt", "o quarto").
const QSet<QString>& determiners(const NormalizationLanguages& languages);
bool isDeterminer(const QString& word, const NormalizationLanguages& languages);

// Whether a number word (in normalised form) may be read as a number. A number word that is also
// an ordinary word of another enabled language ("once", "seize", "tres", "um") is a number only
// when the transcript is in a language whose number word it is.
bool mayReadAsNumber(const QString& normalizedWord, const NormalizationLanguages& languages,
                     TranscriptLanguage transcript);

// Whether a filler ("um") may be removed: a filler that is a word of an enabled language goes only
// when the transcript is in a language where it is a filler.
bool mayRemoveFiller(const QString& lowerWord, const NormalizationLanguages& languages, TranscriptLanguage transcript);

// Whether the word at `position` starts with a capital although it does not start a sentence.
bool capitalisedInSentence(const QString& text, qsizetype position);

// The word that ends right before `position`, with only spaces or tabs between; empty when there
// is none or something else stands between.
QString wordBefore(const QString& text, qsizetype position);
// The word that starts right after `position` past spaces and tabs; empty when there is none.
QString wordAfter(const QString& text, qsizetype position);

}  // namespace LanguageWords

}  // namespace corvella
