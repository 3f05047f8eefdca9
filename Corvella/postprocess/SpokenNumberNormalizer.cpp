#include "Corvella/postprocess/SpokenNumberNormalizer.h"

#include <QHash>

#include "TessalineDictation/postprocessing/TextHelpers.h"

using namespace Qt::StringLiterals;

namespace corvella::SpokenNumberNormalizer {

namespace {

using Lexicon = QHash<QString, qint64>;

const QStringList& englishUnits() {
    static const QStringList w{u"zero"_s,    u"one"_s,     u"two"_s,       u"three"_s,    u"four"_s,
                               u"five"_s,    u"six"_s,     u"seven"_s,     u"eight"_s,    u"nine"_s,
                               u"ten"_s,     u"eleven"_s,  u"twelve"_s,    u"thirteen"_s, u"fourteen"_s,
                               u"fifteen"_s, u"sixteen"_s, u"seventeen"_s, u"eighteen"_s, u"nineteen"_s};
    return w;
}

const Lexicon& englishLexicon() {
    static const Lexicon lex = [] {
        Lexicon l;
        for (int i = 0; i < 20; ++i) l.insert(englishUnits()[i], i);
        const QStringList tens{u"twenty"_s, u"thirty"_s,  u"forty"_s,  u"fifty"_s,
                               u"sixty"_s,  u"seventy"_s, u"eighty"_s, u"ninety"_s};
        for (int t = 0; t < tens.size(); ++t) {
            l.insert(tens[t], (t + 2) * 10);
            for (int u = 1; u <= 9; ++u) l.insert(tens[t] + u' ' + englishUnits()[u], (t + 2) * 10 + u);
        }
        return l;
    }();
    return lex;
}

const Lexicon& frenchLexicon() {
    static const Lexicon lex = [] {
        Lexicon l;
        const QStringList units{u"zero"_s,  u"un"_s,     u"deux"_s,     u"trois"_s,  u"quatre"_s, u"cinq"_s,
                                u"six"_s,   u"sept"_s,   u"huit"_s,     u"neuf"_s,   u"dix"_s,    u"onze"_s,
                                u"douze"_s, u"treize"_s, u"quatorze"_s, u"quinze"_s, u"seize"_s};
        for (int i = 0; i < units.size(); ++i) l.insert(units[i], i);
        l.insert(u"une"_s, 1);
        l.insert(u"dix sept"_s, 17);
        l.insert(u"dix huit"_s, 18);
        l.insert(u"dix neuf"_s, 19);
        const QStringList tens{u"vingt"_s, u"trente"_s, u"quarante"_s, u"cinquante"_s, u"soixante"_s};
        for (int t = 0; t < tens.size(); ++t) {
            const int v = (t + 2) * 10;
            l.insert(tens[t], v);
            l.insert(tens[t] + u" et un"_s, v + 1);
            for (int u = 1; u <= 9; ++u) l.insert(tens[t] + u' ' + units[u], v + u);
        }
        const QStringList teens{u"dix"_s,    u"onze"_s,  u"douze"_s,    u"treize"_s,   u"quatorze"_s,
                                u"quinze"_s, u"seize"_s, u"dix sept"_s, u"dix huit"_s, u"dix neuf"_s};
        for (int i = 0; i < teens.size(); ++i) l.insert(u"soixante "_s + teens[i], 70 + i);
        l.insert(u"soixante et onze"_s, 71);
        l.insert(u"quatre vingt"_s, 80);
        l.insert(u"quatre vingts"_s, 80);
        for (int u = 1; u <= 9; ++u) l.insert(u"quatre vingt "_s + units[u], 80 + u);
        for (int i = 0; i < teens.size(); ++i) l.insert(u"quatre vingt "_s + teens[i], 90 + i);
        return l;
    }();
    return lex;
}

const Lexicon& spanishLexicon() {
    static const Lexicon lex = [] {
        Lexicon l;
        const QStringList words{u"cero"_s,        u"uno"_s,        u"dos"_s,         u"tres"_s,       u"cuatro"_s,
                                u"cinco"_s,       u"seis"_s,       u"siete"_s,       u"ocho"_s,       u"nueve"_s,
                                u"diez"_s,        u"once"_s,       u"doce"_s,        u"trece"_s,      u"catorce"_s,
                                u"quince"_s,      u"dieciseis"_s,  u"diecisiete"_s,  u"dieciocho"_s,  u"diecinueve"_s,
                                u"veinte"_s,      u"veintiuno"_s,  u"veintidos"_s,   u"veintitres"_s, u"veinticuatro"_s,
                                u"veinticinco"_s, u"veintiseis"_s, u"veintisiete"_s, u"veintiocho"_s, u"veintinueve"_s};
        for (int i = 0; i < words.size(); ++i) l.insert(words[i], i);
        l.insert(u"un"_s, 1);
        l.insert(u"una"_s, 1);
        const QStringList tens{u"treinta"_s, u"cuarenta"_s, u"cincuenta"_s, u"sesenta"_s,
                               u"setenta"_s, u"ochenta"_s,  u"noventa"_s};
        for (int t = 0; t < tens.size(); ++t) {
            const int v = (t + 3) * 10;
            l.insert(tens[t], v);
            for (int u = 1; u <= 9; ++u) l.insert(tens[t] + u" y "_s + words[u], v + u);
        }
        return l;
    }();
    return lex;
}

const Lexicon& portugueseLexicon() {
    static const Lexicon lex = [] {
        Lexicon l;
        const QStringList words{u"zero"_s,   u"um"_s,        u"dois"_s,      u"tres"_s,    u"quatro"_s,
                                u"cinco"_s,  u"seis"_s,      u"sete"_s,      u"oito"_s,    u"nove"_s,
                                u"dez"_s,    u"onze"_s,      u"doze"_s,      u"treze"_s,   u"catorze"_s,
                                u"quinze"_s, u"dezesseis"_s, u"dezessete"_s, u"dezoito"_s, u"dezenove"_s};
        for (int i = 0; i < words.size(); ++i) l.insert(words[i], i);
        l.insert(u"uma"_s, 1);
        l.insert(u"duas"_s, 2);
        l.insert(u"quatorze"_s, 14);
        l.insert(u"dezasseis"_s, 16);
        l.insert(u"dezassete"_s, 17);
        l.insert(u"dezanove"_s, 19);
        const QStringList tens{u"vinte"_s,    u"trinta"_s,  u"quarenta"_s, u"cinquenta"_s,
                               u"sessenta"_s, u"setenta"_s, u"oitenta"_s,  u"noventa"_s};
        for (int t = 0; t < tens.size(); ++t) {
            const int v = (t + 2) * 10;
            l.insert(tens[t], v);
            for (int u = 1; u <= 9; ++u) l.insert(tens[t] + u" e "_s + words[u], v + u);
        }
        return l;
    }();
    return lex;
}

const Lexicon& spanishHundreds() {
    static const Lexicon h{{u"cien"_s, 100},        {u"ciento"_s, 100},        {u"doscientos"_s, 200},
                           {u"trescientos"_s, 300}, {u"cuatrocientos"_s, 400}, {u"quinientos"_s, 500},
                           {u"seiscientos"_s, 600}, {u"setecientos"_s, 700},   {u"ochocientos"_s, 800},
                           {u"novecientos"_s, 900}};
    return h;
}

const Lexicon& portugueseHundreds() {
    static const Lexicon h{{u"cem"_s, 100},          {u"cento"_s, 100},        {u"duzentos"_s, 200},
                           {u"duzentas"_s, 200},     {u"trezentos"_s, 300},    {u"trezentas"_s, 300},
                           {u"quatrocentos"_s, 400}, {u"quatrocentas"_s, 400}, {u"quinhentos"_s, 500},
                           {u"quinhentas"_s, 500},   {u"seiscentos"_s, 600},   {u"seiscentas"_s, 600},
                           {u"setecentos"_s, 700},   {u"setecentas"_s, 700},   {u"oitocentos"_s, 800},
                           {u"oitocentas"_s, 800},   {u"novecentos"_s, 900},   {u"novecentas"_s, 900}};
    return h;
}

const Lexicon& scaleWords(NormalizationLanguage l) {
    static const Lexicon en{{u"thousand"_s, 1000}, {u"million"_s, 1000000}};
    static const Lexicon fr{{u"mille"_s, 1000}, {u"million"_s, 1000000}, {u"millions"_s, 1000000}};
    static const Lexicon es{{u"mil"_s, 1000}, {u"millon"_s, 1000000}, {u"millones"_s, 1000000}};
    static const Lexicon pt{{u"mil"_s, 1000}, {u"milhao"_s, 1000000}, {u"milhoes"_s, 1000000}};
    static const Lexicon none;
    switch (l) {
        case NormalizationLanguage::english:
            return en;
        case NormalizationLanguage::french:
            return fr;
        case NormalizationLanguage::spanish:
            return es;
        case NormalizationLanguage::portuguese:
            return pt;
        default:
            return none;
    }
}

std::optional<qint64> lookup(const Lexicon& lex, const QStringList& words) {
    auto it = lex.constFind(words.join(u' '));
    if (it == lex.constEnd()) return std::nullopt;
    return it.value();
}

std::optional<qint64> parseHundredsGroup(QStringList words, const QStringList& hundredWords, bool dropAnd,
                                         const Lexicon& lex, int maxMultiplier) {
    auto dropLeadingAnd = [&](QStringList& w) {
        if (!dropAnd) return;
        while (!w.isEmpty() && w.first() == u"and") w.removeFirst();
    };
    dropLeadingAnd(words);
    if (words.isEmpty()) return std::nullopt;
    qsizetype at = -1;
    int count = 0;
    for (qsizetype i = 0; i < words.size(); ++i)
        if (hundredWords.contains(words[i])) {
            if (at < 0) at = i;
            ++count;
        }
    if (count == 0) return lookup(lex, words);
    if (count > 1) return std::nullopt;
    qint64 multiplier = 1;
    if (at > 0) {
        const auto m = lookup(lex, words.mid(0, at));
        if (!m || *m < 1 || *m > maxMultiplier) return std::nullopt;
        multiplier = *m;
    }
    QStringList rest = words.mid(at + 1);
    dropLeadingAnd(rest);
    if (rest.isEmpty()) return multiplier * 100;
    const auto r = lookup(lex, rest);
    if (!r) return std::nullopt;
    return multiplier * 100 + *r;
}

// "eleven hundred" is 1100: English reads hundreds of 10 to 99 as well ("nineteen hundred").
std::optional<qint64> parseEnglishGroup(const QStringList& words) {
    return parseHundredsGroup(words, {u"hundred"_s}, true, englishLexicon(), 99);
}

std::optional<qint64> parseFrenchGroup(const QStringList& words) {
    return parseHundredsGroup(words, {u"cent"_s, u"cents"_s}, false, frenchLexicon(), 9);
}

std::optional<qint64> parseTableGroup(const QStringList& words, const Lexicon& hundreds, const Lexicon& lex,
                                      bool skipE) {
    if (words.isEmpty()) return std::nullopt;
    auto h = hundreds.constFind(words.first());
    if (h == hundreds.constEnd()) return lookup(lex, words);
    if (words.size() == 1) return h.value();
    QStringList rest = words.mid(1);
    if (skipE && rest.first() == u"e") rest.removeFirst();
    const auto r = lookup(lex, rest);
    if (!r) return std::nullopt;
    return h.value() + *r;
}

// `joiner`: the word that may stand between a scale word and the group after it (Portuguese "e":
// "dois mil e dezanove" is 2019).
std::optional<qint64> parseScaledWords(const QStringList& words, const Lexicon& scales,
                                       const std::function<std::optional<qint64>(const QStringList&)>& group,
                                       const QString& joiner = QString()) {
    if (words.isEmpty()) return std::nullopt;
    qint64 total = 0;
    QStringList pending;
    for (const QString& w : words) {
        auto s = scales.constFind(w);
        if (s == scales.constEnd()) {
            pending.append(w);
            continue;
        }
        qint64 multiplier = 1;
        if (!pending.isEmpty()) {
            const auto g = group(pending);
            if (!g) return std::nullopt;
            multiplier = *g;
        }
        total += s.value() * multiplier;
        pending.clear();
    }
    if (pending.isEmpty()) return total;
    if (!joiner.isEmpty() && pending.size() > 1 && pending.first() == joiner && pending.size() < words.size())
        pending.removeFirst();
    const auto g = group(pending);
    if (!g) return std::nullopt;
    return total + *g;
}

const QStringList& germanUnits() {
    static const QStringList u{u"null"_s,     u"eins"_s,     u"zwei"_s,     u"drei"_s,     u"vier"_s,
                               u"funf"_s,     u"sechs"_s,    u"sieben"_s,   u"acht"_s,     u"neun"_s,
                               u"zehn"_s,     u"elf"_s,      u"zwolf"_s,    u"dreizehn"_s, u"vierzehn"_s,
                               u"funfzehn"_s, u"sechzehn"_s, u"siebzehn"_s, u"achtzehn"_s, u"neunzehn"_s};
    return u;
}

QString germanFixups(QString s) {
    s.replace(u"einsund"_s, u"einund"_s);
    s.replace(u"einshundert"_s, u"einhundert"_s);
    s.replace(u"einstausend"_s, u"eintausend"_s);
    return s;
}

const Lexicon& germanLexicon() {
    static const Lexicon lex = [] {
        Lexicon l;
        l.reserve(10000);
        for (int n = 0; n < 10000; ++n) l.insert(germanFixups(germanNumberWord(n)), n);
        return l;
    }();
    return lex;
}

std::optional<qint64> parseGermanNumber(const QString& phrase) {
    QString joined = tessaline::text::splitWords(phrase).join(QString());
    if (joined.isEmpty()) return std::nullopt;
    joined = germanFixups(joined);
    auto it = germanLexicon().constFind(joined);
    if (it == germanLexicon().constEnd()) return std::nullopt;
    return it.value();
}

std::optional<qint64> parseDigits(const QString& phrase) {
    if (phrase.isEmpty()) return std::nullopt;
    qsizetype i = (phrase[0] == u'+' || phrase[0] == u'-') ? 1 : 0;
    if (i == phrase.size()) return std::nullopt;
    for (qsizetype k = i; k < phrase.size(); ++k)
        if (phrase[k] < u'0' || phrase[k] > u'9') return std::nullopt;
    bool ok = false;
    const qint64 v = phrase.mid(i).toLongLong(&ok);
    if (!ok) return std::nullopt;
    return phrase[0] == u'-' ? -v : v;
}

}  // namespace

QString germanNumberWord(int n) {
    static const QStringList tens{u"zwanzig"_s, u"dreissig"_s, u"vierzig"_s, u"funfzig"_s,
                                  u"sechzig"_s, u"siebzig"_s,  u"achtzig"_s, u"neunzig"_s};
    if (n < 20) return germanUnits()[n];
    if (n < 100) {
        const int u = n % 10;
        const QString t = tens[n / 10 - 2];
        if (u == 0) return t;
        if (u == 1) return u"einund"_s + t;
        return germanUnits()[u] + u"und"_s + t;
    }
    if (n < 1000) {
        const QString head = n < 200 ? u"einhundert"_s : germanUnits()[n / 100] + u"hundert"_s;
        const int r = n % 100;
        return r == 0 ? head : head + germanNumberWord(r);
    }
    const QString head = n < 2000 ? u"eintausend"_s : germanNumberWord(n / 1000) + u"tausend"_s;
    const int r = n % 1000;
    return r == 0 ? head : head + germanNumberWord(r);
}

std::optional<qint64> parseDecimalInteger(const QString& text) {
    return parseDigits(text);
}

QString normalizedPhrase(const QString& text) {
    const QString folded = tessaline::text::folded(text);
    QString out;
    out.reserve(folded.size() + 4);
    tessaline::text::forEachScalar(folded, [&](char32_t c) {
        if (c == U'ß') {
            out.append(u"ss"_s);
        } else if (c == 0x2010 || c == 0x2011 || c == 0x2012 || c == U'-' || c == U'\'') {
            out.append(u' ');
        } else if (QChar::isLetter(c) || QChar::isDigit(c) || QChar::isSpace(c)) {
            out.append(QString::fromUcs4(&c, 1));
        } else {
            out.append(u' ');
        }
    });
    return tessaline::text::splitWords(out.toLower()).join(u' ');
}

std::optional<qint64> parseNumber(const QString& phrase, const NormalizationLanguages& languages) {
    if (auto d = parseDigits(phrase)) return d;
    for (NormalizationLanguage l : languages) {  // the set iterates in the fixed order
        std::optional<qint64> v;
        const QStringList words = phrase.split(u' ', Qt::SkipEmptyParts);
        switch (l) {
            case NormalizationLanguage::english:
                v = parseScaledWords(words, scaleWords(l), parseEnglishGroup);
                break;
            case NormalizationLanguage::french:
                v = parseScaledWords(words, scaleWords(l), parseFrenchGroup);
                break;
            case NormalizationLanguage::spanish:
                v = parseScaledWords(words, scaleWords(l), [](const QStringList& w) {
                    return parseTableGroup(w, spanishHundreds(), spanishLexicon(), false);
                });
                break;
            case NormalizationLanguage::german:
                v = parseGermanNumber(phrase);
                break;
            case NormalizationLanguage::portuguese:
                v = parseScaledWords(
                    words, scaleWords(l),
                    [](const QStringList& w) {
                        return parseTableGroup(w, portugueseHundreds(), portugueseLexicon(), true);
                    },
                    u"e"_s);
                break;
        }
        if (v) return v;
    }
    return std::nullopt;
}

}  // namespace corvella::SpokenNumberNormalizer
