#pragma once

#include <QSet>
#include <QString>
#include <QStringList>

#include "TessalineDictation/postprocessing/WordReplacement.h"

namespace corvella {

class SpellChecker;
class LanguageRecognizer;

// Joins a word the recogniser heard as two ("govern ment") when the joined form is a real word and
// a piece is not, and writes spaced capitals together ("U S A" → "USA").
namespace SplitWordRepair {

// The dictionary's one-word replacements, lower-cased: joins that are always wanted.
QSet<QString> protectedWords(const QList<tessaline::WordReplacement>& entries);
QString collapseSpacedCapitals(const QString& text);
// Each language is checked in one dictionary: its region as the user's locale names it, else its
// main region (`RealWords::regionalDictionary`).
QString repair(const QString& transcript, const QStringList& languageCodes, const QSet<QString>& protectedWords,
               const SpellChecker& spelling, const LanguageRecognizer& recognizer, const QString& localeName);
QString repair(const QString& transcript, const QStringList& languageCodes, const QSet<QString>& protectedWords,
               const SpellChecker& spelling, const LanguageRecognizer& recognizer);

}  // namespace SplitWordRepair

}  // namespace corvella
