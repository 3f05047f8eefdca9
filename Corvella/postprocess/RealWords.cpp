#include "Corvella/postprocess/RealWords.h"

#include <QLocale>

#include "platform/spelling/SpellChecker.h"

using namespace Qt::StringLiterals;

namespace corvella::RealWords {

namespace {
QStringList mapped(const QStringList& codes, const SpellChecker& spelling) {
    QStringList out;
    for (const QString& c : codes)
        if (auto l = spellCheckerLanguage(c, spelling); l && !out.contains(*l)) out.append(*l);
    return out;
}
}  // namespace

std::optional<QString> regionalDictionary(const QString& code, const QStringList& available,
                                          const QString& localeName) {
    auto split = [](const QString& c) {
        qsizetype cut = 0;
        while (cut < c.size() && c[cut] != u'-' && c[cut] != u'_') ++cut;
        return std::pair{c.left(cut), c.mid(cut + 1).section(u'.', 0, 0).section(u'@', 0, 0)};
    };
    const auto [base, region] = split(code);
    if (base.isEmpty()) return std::nullopt;
    auto find = [&](const QString& r) -> std::optional<QString> {
        if (r.isEmpty()) return std::nullopt;
        for (const QString& a : available)
            if (a == base + u'_' + r || a == base + u'-' + r) return a;
        return std::nullopt;
    };
    static const QHash<QString, QString> mainRegions{{u"en"_s, u"US"_s}, {u"pt"_s, u"PT"_s}, {u"ja"_s, u"JP"_s},
                                                     {u"uk"_s, u"UA"_s}, {u"cs"_s, u"CZ"_s}, {u"da"_s, u"DK"_s},
                                                     {u"sv"_s, u"SE"_s}, {u"el"_s, u"GR"_s}, {u"sl"_s, u"SI"_s}};
    const auto [localeBase, localeRegion] = split(localeName);
    if (auto d = find(region.toUpper())) return d;
    if (localeBase == base)
        if (auto d = find(localeRegion.toUpper())) return d;
    if (auto d = find(mainRegions.value(base, base.toUpper()))) return d;
    if (available.contains(base)) return base;
    for (const QString& a : available)
        if (a.startsWith(base + u'_') || a.startsWith(base + u'-')) return a;
    return std::nullopt;
}

QString userLocaleName() {
    return QLocale::system().name();
}

std::optional<QString> spellCheckerLanguage(const QString& code, const SpellChecker& spelling,
                                            const QString& localeName) {
    const QStringList available = spelling.availableLanguages();
    qsizetype cut = 0;
    while (cut < code.size() && code[cut] != u'-' && code[cut] != u'_') ++cut;
    const QString base = code.left(cut);
    if (available.contains(code)) return code;
    if (available.contains(base)) return base;
    return regionalDictionary(base, available, localeName);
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
