#pragma once

#include <QString>

#include "Corvella/postprocess/PostProcessingStage.h"

namespace corvella {

// Any kana, CJK ideograph or CJK symbol/punctuation (the ideographic space included).
bool containsJapanese(const QString& text);
// One scalar that is an ASCII letter or digit or lies in U+00C0...U+024F.
bool isLatinWordCharacter(QStringView character);

// The five Japanese stages in the order they run.
PostProcessingStages japanesePostProcessingStages();

namespace JapaneseText {
QString applySpacing(const QString& text);
QString applyPunctuation(const QString& text);
QString applyNumbers(const QString& text);
QString applyDates(const QString& text);
QString applyCurrency(const QString& text);
std::optional<qint64> parseKanjiNumeral(const QString& text);
QString convertKanjiNumerals(const QString& text);
std::optional<qint64> parseKanaNumber(const QString& text, bool requiringMultiplier);
}  // namespace JapaneseText

}  // namespace corvella
