#pragma once

#include <QString>
#include <QStringList>
#include <memory>

namespace corvella {

// The spell checker the text stages ask: which dictionaries exist, and whether a word is accepted
// in one of them. Identifiers are dictionary names such as "en_US" or "fr".
class SpellChecker {
public:
    virtual ~SpellChecker() = default;
    // In a stable order; may be empty when no dictionary is installed.
    virtual QStringList availableLanguages() const = 0;
    // False for a language that is not available.
    virtual bool accepts(const QString& word, const QString& language) const = 0;
};

// The process's spell checker: hunspell over the system dictionaries.
std::shared_ptr<const SpellChecker> sharedSpellChecker();

}  // namespace corvella
