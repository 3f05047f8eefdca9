#pragma once

#include <QString>

#include "Corvella/postprocess/LanguageWords.h"

namespace corvella {

class Tagger;

namespace PunctuationNormalizer {

// Spoken punctuation ("comma", "full stop", "neuer absatz") written as marks, then the white space
// speech leaves inside marks removed. Ambiguous words ("period", "point") are replaced only where
// the tagger does not take them for ordinary words, and no name of a mark right after an article or
// possessive ("the comma is missing") is.
QString normalize(const QString& text, const NormalizationLanguages& languages, const Tagger& tagger,
                  TranscriptLanguage transcript = std::nullopt);
// The same with the process's tagger.
QString normalize(const QString& text, const NormalizationLanguages& languages,
                  TranscriptLanguage transcript = std::nullopt);

}  // namespace PunctuationNormalizer

}  // namespace corvella
