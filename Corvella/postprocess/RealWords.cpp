#include "Corvella/postprocess/RealWords.h"

#include <QLocale>

#include "platform/spelling/SpellChecker.h"

namespace corvella::RealWords {

namespace {
QStringList mapped(const QStringList& codes, const SpellChecker& spelling) {
    QStringList out;
    for (const QString& c : codes)
        if (auto l = spellCheckerLanguage(c, spelling); l && !out.contains(*l)) out.append(*l);
    return out;
}
}  // namespace

std::optional<QString> spellCheckerLanguage(const QString& code, const SpellChecker& spelling) {
    const QStringList available = spelling.availableLanguages();
    qsizetype cut = 0;
    while (cut < code.size() && code[cut] != u'-' && code[cut] != u'_') ++cut;
    const QString base = code.left(cut);
    if (available.contains(code)) return code;
    if (available.contains(base)) return base;
    for (const QString& a : available)
        if (a.startsWith(base + u'_') || a.startsWith(base + u'-')) return a;
    return std::nullopt;
}

QStringList languages(const QStringList& dictationCodes, const QStringList& preferredLanguages,
                      const SpellChecker& spelling) {
    const QStringList picked = mapped(dictationCodes, spelling);
    if (!picked.isEmpty()) return picked;
    return mapped(QStringList{QStringLiteral("en")} + preferredLanguages, spelling);
}

bool isRealWord(const QString& word, const QStringList& dictationCodes, const SpellChecker& spelling,
                const QStringList& preferredLanguages) {
    if (word.isEmpty()) return false;
    const QString capitalised = word.left(1).toUpper() + word.mid(1);
    for (const QString& l : languages(dictationCodes, preferredLanguages, spelling))
        if (spelling.accepts(word, l) || spelling.accepts(capitalised, l)) return true;
    return false;
}

bool isRealWord(const QString& word, const QStringList& dictationCodes, const SpellChecker& spelling) {
    return isRealWord(word, dictationCodes, spelling, QLocale::system().uiLanguages());
}

}  // namespace corvella::RealWords
