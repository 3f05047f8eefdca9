#pragma once

#include <QString>

#include "Corvella/postprocess/NormalizationLanguage.h"

namespace corvella {

class Tagger;

namespace PunctuationNormalizer {

// Spoken punctuation ("comma", "full stop", "neuer absatz") written as marks, then the white space
// speech leaves inside marks removed. Ambiguous words ("period", "point") are replaced only where
// the tagger does not take them for ordinary words.
QString normalize(const QString& text, const NormalizationLanguages& languages, const Tagger& tagger);
// The same with the process's tagger.
QString normalize(const QString& text, const NormalizationLanguages& languages);

}  // namespace PunctuationNormalizer

}  // namespace corvella
