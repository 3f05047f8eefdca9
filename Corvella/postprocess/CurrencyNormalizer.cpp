#include "Corvella/postprocess/CurrencyNormalizer.h"

#include <algorithm>

#include "Corvella/postprocess/SpokenNumberNormalizer.h"
#include "TessalineDictation/postprocessing/TextHelpers.h"
#include "TessalineUtils/Regex.h"

using namespace Qt::StringLiterals;
using corvella::SpokenNumberNormalizer::normalizedPhrase;
using corvella::SpokenNumberNormalizer::parseNumber;
using tessaline::Regex;

namespace corvella::CurrencyNormalizer {

namespace {

using L = NormalizationLanguage;

struct CurrencyRule {
    QString symbol;
    QStringList mainWords;
    QStringList subunitWords;
    int subunitDivisor;
    NormalizationLanguages languages;
};

struct ParsedEntry {
    std::shared_ptr<const Regex> pattern;
    const CurrencyRule* rule;
    QString mainWord;
    QString key;
    NormalizationLanguages amountLanguages;  // the enabled languages the word belongs to
};

// Currency words that belong to fewer languages than their currency: "livres" is French ("deux
// livres" is two books to an English speaker), "real" is the Portuguese word.
NormalizationLanguages wordLanguages(const QString& mainWord, const CurrencyRule& rule) {
    static const QHash<QString, NormalizationLanguages> own{
        {u"pound"_s, {L::english}},   {u"pounds"_s, {L::english}},  {u"livre"_s, {L::french}},
        {u"livres"_s, {L::french}},   {u"pfund"_s, {L::german}},    {u"franc"_s, {L::french}},
        {u"francs"_s, {L::french}},   {u"franken"_s, {L::german}},  {u"schweizer franken"_s, {L::german}},
        {u"real"_s, {L::portuguese}}, {u"reais"_s, {L::portuguese}}};
    return own.value(mainWord, rule.languages);
}

const QList<CurrencyRule>& rules() {
    static const QList<CurrencyRule> table{
        {u"$"_s,
         {u"dollar"_s, u"dollars"_s, u"dollar americain"_s, u"dollars americains"_s},
         {u"cent"_s, u"cents"_s},
         100,
         {L::english, L::spanish, L::portuguese}},
        {u"€"_s,
         {u"euro"_s, u"euros"_s},
         {u"cent"_s, u"cents"_s, u"centime"_s, u"centimes"_s},
         100,
         {L::english, L::french, L::german, L::spanish, L::portuguese}},
        {u"£"_s,
         {u"pound"_s, u"pounds"_s, u"livre"_s, u"livres"_s, u"pfund"_s},
         {u"penny"_s, u"pence"_s, u"p"_s},
         100,
         {L::english, L::french, L::german}},
        {u"CHF "_s,
         {u"franc"_s, u"francs"_s, u"franken"_s, u"schweizer franken"_s},
         {u"rappen"_s, u"centime"_s, u"centimes"_s},
         100,
         {L::french, L::german}},
        {u"R$"_s, {u"real"_s, u"reais"_s}, {u"centavo"_s, u"centavos"_s}, 100, {L::portuguese}},
    };
    return table;
}

QList<ParsedEntry> parsedEntries(const NormalizationLanguages& languages) {
    QList<ParsedEntry> out;
    for (const CurrencyRule& rule : rules()) {
        if (std::none_of(rule.languages.begin(), rule.languages.end(), [&](L l) { return languages.contains(l); }))
            continue;
        QStringList words = rule.mainWords;
        std::stable_sort(words.begin(), words.end(),
                         [](const QString& a, const QString& b) { return a.size() > b.size(); });
        for (const QString& w : words) {
            NormalizationLanguages amountLanguages;
            for (L l : wordLanguages(w, rule))
                if (languages.contains(l)) amountLanguages.insert(l);
            if (amountLanguages.empty()) continue;
            // Compiled once per process: the entry list is rebuilt per call, its patterns are not.
            const Regex& re = Regex::shared(tessaline::text::wholeWordsPattern(w));
            if (!re.isValid()) continue;
            out.append({std::shared_ptr<const Regex>(std::shared_ptr<const Regex>(), &re), &rule, w,
                        tessaline::text::literalKey(w), amountLanguages});
        }
    }
    return out;
}

struct Word {
    qsizetype start;
    qsizetype end;
};

bool onlySpace(const QString& text, qsizetype from, qsizetype to) {
    for (qsizetype i = from; i < to; ++i)
        if (!text[i].isSpace()) return false;
    return true;
}

// Between the words of one spoken amount: white space, or a single hyphen ("twenty-five").
bool amountGap(const QString& text, qsizetype from, qsizetype to) {
    if (onlySpace(text, from, to)) return true;
    return to - from == 1 && (text[from] == u'-' || text[from] == QChar(0x2010) || text[from] == QChar(0x2011));
}

QString joinedNormalized(const QString& text, const QList<Word>& words, qsizetype first, qsizetype last) {
    QStringList parts;
    for (qsizetype i = first; i <= last; ++i) parts.append(text.mid(words[i].start, words[i].end - words[i].start));
    return normalizedPhrase(parts.join(u' '));
}

QString apply(const ParsedEntry& entry, const QString& text) {
    static const Regex& wordPattern = Regex::shared(u"\\b[a-zA-ZÀ-ÿ]+\\b"_s);
    QList<Word> words;
    for (const Regex::Match& m : wordPattern.matches(text)) words.append({m.start(), m.end()});
    if (words.isEmpty()) return text;
    const QList<Regex::Match> found = entry.pattern->matches(text);
    if (found.isEmpty()) return text;
    QStringList subunits;
    for (const QString& s : entry.rule->subunitWords) subunits.append(normalizedPhrase(s));
    // Amounts are read in the languages of the currency word that are on, so "deux livres" is no
    // amount to an English-only reader.
    const NormalizationLanguages& amountLanguages = entry.amountLanguages;

    struct Replacement {
        qsizetype start;
        qsizetype end;
        QString text;
    };
    QList<Replacement> replacements;
    for (auto it = found.crbegin(); it != found.crend(); ++it) {
        const Regex::Match& m = *it;
        qsizetype F = -1, L = -1;
        for (qsizetype i = 0; i < words.size(); ++i)
            if (words[i].start < m.end() && m.start() < words[i].end) {
                if (F < 0) F = i;
                L = i;
            }
        if (F < 0) continue;
        std::optional<qint64> amount;
        qsizetype amountStart = -1;
        for (qsizetype t = std::min<qsizetype>(F, 6); t >= 1; --t) {
            const qsizetype first = F - t;
            bool ok = onlySpace(text, words[F - 1].end, m.start());
            for (qsizetype i = first; ok && i < F - 1; ++i) ok = amountGap(text, words[i].end, words[i + 1].start);
            if (!ok) continue;
            const auto v = parseNumber(joinedNormalized(text, words, first, F - 1), amountLanguages);
            if (v && *v > 0) {
                amount = v;
                amountStart = words[first].start;
                // "a hundred dollars" is one hundred: the article goes with the amount.
                if (first > 0 && amountLanguages.contains(L::english) &&
                    QStringList{u"hundred"_s, u"thousand"_s, u"million"_s}.contains(
                        joinedNormalized(text, words, first, first)) &&
                    joinedNormalized(text, words, first - 1, first - 1) == u"a" &&
                    onlySpace(text, words[first - 1].end, words[first].start))
                    amountStart = words[first - 1].start;
                break;
            }
        }
        if (!amount) continue;
        qsizetype spanEnd = m.end();
        std::optional<qint64> sub;
        const qsizetype connector = L + 1;
        if (connector < words.size() && onlySpace(text, m.end(), words[connector].start)) {
            const QString c = joinedNormalized(text, words, connector, connector);
            if (c == u"and" || c == u"et" || c == u"und") {
                const qsizetype left = words.size() - connector - 1;
                const qsizetype n = std::min<qsizetype>(4, left);
                for (qsizetype k = 1; k <= n; ++k) {
                    const qsizetype wi = connector + k;
                    if (!subunits.contains(joinedNormalized(text, words, wi, wi))) continue;
                    if (k == 1) break;
                    bool ok = true;
                    for (qsizetype i = connector + 1; ok && i < wi; ++i)
                        ok = onlySpace(text, words[i].end, words[i + 1].start);
                    if (!ok) break;
                    const auto s = parseNumber(joinedNormalized(text, words, connector + 1, wi - 1), amountLanguages);
                    if (s && *s >= 0 && *s < entry.rule->subunitDivisor) {
                        sub = s;
                        spanEnd = words[wi].end;
                    }
                    break;
                }
            }
        }
        QString written = entry.rule->symbol + QString::number(*amount);
        if (sub) written += u'.' + QString::number(*sub).rightJustified(2, u'0');
        replacements.append({amountStart, spanEnd, written});
    }
    std::stable_sort(replacements.begin(), replacements.end(),
                     [](const Replacement& a, const Replacement& b) { return a.start > b.start; });
    QString out = text;
    for (const Replacement& r : replacements) out.replace(r.start, r.end - r.start, r.text);
    return out;
}

}  // namespace

QString normalize(const QString& text, const NormalizationLanguages& languages) {
    QString out = text;
    const tessaline::text::LiteralPrefilter prefilter(text);
    for (const ParsedEntry& entry : parsedEntries(languages))
        if (prefilter.mayMatch(out, entry.key)) out = apply(entry, out);
    return out;
}

}  // namespace corvella::CurrencyNormalizer
