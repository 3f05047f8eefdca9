#pragma once

#include <QString>

#include "Corvella/postprocess/NormalizationLanguage.h"

namespace corvella::CurrencyNormalizer {

// Spoken amounts before a currency word written as symbol and number ($25, €5.50, CHF 10).
QString normalize(const QString& text, const NormalizationLanguages& languages);

}  // namespace corvella::CurrencyNormalizer
