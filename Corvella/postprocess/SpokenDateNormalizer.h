#pragma once

#include <QString>

#include "Corvella/postprocess/NormalizationLanguage.h"

namespace corvella::SpokenDateNormalizer {

// "january the fifth 2025" → "January 5, 2025": a month name, a day and an optional year.
QString normalize(const QString& text, const NormalizationLanguages& languages);
// Whether a word in normalised form names a month in any language.
bool isMonthKey(const QString& normalized);

}  // namespace corvella::SpokenDateNormalizer
