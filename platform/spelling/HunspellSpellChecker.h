#pragma once

#include <QHash>
#include <QMutex>

#include "platform/spelling/SpellChecker.h"

class Hunspell;

namespace corvella {

// Hunspell over the dictionaries of a folder (Debian installs them in /usr/share/hunspell). A
// dictionary is loaded on its first question and kept; questions may come from any thread.
class HunspellSpellChecker : public SpellChecker {
public:
    explicit HunspellSpellChecker(const QString& folder = QStringLiteral("/usr/share/hunspell"));
    ~HunspellSpellChecker() override;

    QStringList availableLanguages() const override;
    bool accepts(const QString& word, const QString& language) const override;

private:
    struct Dictionary {
        Hunspell* hunspell = nullptr;
        bool utf8 = true;
    };
    const Dictionary* dictionary(const QString& language) const;

    QString folder_;
    QStringList languages_;
    mutable QMutex mutex_;
    mutable QHash<QString, Dictionary> loaded_;
};

}  // namespace corvella
