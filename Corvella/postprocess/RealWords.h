#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace corvella {

class SpellChecker;

// Is a string a real word in one of the user's languages? Asked of the spell checker in the
// dictionaries matching the dictation languages (or English and the system's languages).
namespace RealWords {

// The dictionary for a language when several regions have one: the code's own region, then the
// region of the user's locale when it speaks that language, then the language's main region (de_DE,
// es_ES, pt_PT), then the plain language, then the first by name. None when the language has none.
std::optional<QString> regionalDictionary(const QString& code, const QStringList& available, const QString& localeName);
// The system locale's name ("pt_BR").
QString userLocaleName();

// Code-first: the code itself, then its base, then the preferred dictionary of that base.
std::optional<QString> spellCheckerLanguage(const QString& code, const SpellChecker& spelling,
                                            const QString& localeName = userLocaleName());
QStringList languages(const QStringList& dictationCodes, const QStringList& preferredLanguages,
                      const SpellChecker& spelling);
bool isRealWord(const QString& word, const QStringList& dictationCodes, const SpellChecker& spelling,
                const QStringList& preferredLanguages);
// With the system's preferred languages.
bool isRealWord(const QString& word, const QStringList& dictationCodes, const SpellChecker& spelling);

}  // namespace RealWords

}  // namespace corvella
