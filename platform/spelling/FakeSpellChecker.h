#pragma once

#include <QHash>
#include <QSet>

#include "platform/spelling/SpellChecker.h"

namespace corvella {

// Word lists per language, matched exactly (case kept), as a real checker would be asked.
class FakeSpellChecker : public SpellChecker {
public:
    QStringList languages;
    QHash<QString, QSet<QString>> words;
    mutable int questions = 0;

    QStringList availableLanguages() const override { return languages; }
    bool accepts(const QString& word, const QString& language) const override {
        ++questions;
        return words.value(language).contains(word);
    }
};

}  // namespace corvella
