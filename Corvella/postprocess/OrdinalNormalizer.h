#pragma once

#include <QString>

#include "Corvella/postprocess/NormalizationLanguage.h"

namespace corvella::OrdinalNormalizer {

// Ordinal words written as numerals with their language's mark (21st, 1er, 4., 2º).
QString normalize(const QString& text, const NormalizationLanguages& languages);

}  // namespace corvella::OrdinalNormalizer
