#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace corvella {

class SpellChecker;

// Is a string a real word in one of the user's languages? Asked of the spell checker in the
// dictionaries matching the dictation languages (or English and the system's languages).
namespace RealWords {

// Code-first: the code itself, then its base, then the first dictionary of that base.
std::optional<QString> spellCheckerLanguage(const QString& code, const SpellChecker& spelling);
QStringList languages(const QStringList& dictationCodes, const QStringList& preferredLanguages,
                      const SpellChecker& spelling);
bool isRealWord(const QString& word, const QStringList& dictationCodes, const SpellChecker& spelling,
                const QStringList& preferredLanguages);
// With the system's preferred languages.
bool isRealWord(const QString& word, const QStringList& dictationCodes, const SpellChecker& spelling);

}  // namespace RealWords

}  // namespace corvella
