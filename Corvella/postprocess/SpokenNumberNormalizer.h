#pragma once

#include <QString>
#include <QStringList>
#include <optional>

#include "Corvella/postprocess/LanguageWords.h"

namespace corvella::SpokenNumberNormalizer {

// The matching form of spoken text: folded, lower case, punctuation as spaces, single spaces.
QString normalizedPhrase(const QString& text);
// The value of a phrase in normalised form: digits, or words of an enabled language.
std::optional<qint64> parseNumber(const QString& phrase, const NormalizationLanguages& languages);

// ASCII digits with an optional leading "+" or "-" that fit 64 bits.
std::optional<qint64> parseDecimalInteger(const QString& text);

// The spoken-numbers stage: number words, digit runs, decimals and units written as digits.
QString normalize(const QString& text, const NormalizationLanguages& languages,
                  TranscriptLanguage transcript = std::nullopt);

// German number word of 0...9999 (one word, folded spelling).
QString germanNumberWord(int n);

}  // namespace corvella::SpokenNumberNormalizer
