#include "Corvella/postprocess/LanguageWords.h"
#include "Corvella/postprocess/SpokenNumberNormalizer.h"
#include "TessalineUtils/Regex.h"

using namespace Qt::StringLiterals;
using tessaline::Regex;

namespace corvella::SpokenNumberNormalizer {

namespace {

struct WordToken {
    qsizetype start;
    qsizetype end;
    QString normalized;
};

struct Unit {
    QString symbol;
    bool spaced;
};

// Longest number phrase read as one. Longer than the eight words the recogniser usually gives, so
// a long spoken number is never cut into two numbers.
constexpr int kMaxPhraseTokens = 16;

QList<WordToken> tokens(const QString& text) {
    static const Regex& pattern = Regex::shared(u"(?:[[:alpha:]]+(?:[-'][[:alpha:]]+)*)|(?:[[:digit:]]+)"_s);
    QList<WordToken> out;
    for (const Regex::Match& m : pattern.matches(text)) {
        const QString n = normalizedPhrase(m.captured(text));
        if (!n.isEmpty()) out.append({m.start(), m.end(), n});
    }
    return out;
}

QHash<QString, int> digitWords(const NormalizationLanguages& languages) {
    QHash<QString, int> out;
    auto add = [&](std::initializer_list<std::pair<const char16_t*, int>> list) {
        for (const auto& [w, d] : list) out.insert(QString::fromUtf16(w), d);
    };
    for (NormalizationLanguage l : languages) {
        switch (l) {
            case NormalizationLanguage::english:
                add({{u"zero", 0},
                     {u"oh", 0},
                     {u"one", 1},
                     {u"two", 2},
                     {u"three", 3},
                     {u"four", 4},
                     {u"five", 5},
                     {u"six", 6},
                     {u"seven", 7},
                     {u"eight", 8},
                     {u"nine", 9}});
                break;
            case NormalizationLanguage::french:
                // "zéro six un deux…": a French phone number needs zero and six too.
                add({{u"zero", 0},
                     {u"six", 6},
                     {u"un", 1},
                     {u"deux", 2},
                     {u"trois", 3},
                     {u"quatre", 4},
                     {u"cinq", 5},
                     {u"sept", 7},
                     {u"huit", 8},
                     {u"neuf", 9}});
                break;
            case NormalizationLanguage::spanish:
                add({{u"cero", 0},
                     {u"uno", 1},
                     {u"dos", 2},
                     {u"tres", 3},
                     {u"cuatro", 4},
                     {u"cinco", 5},
                     {u"seis", 6},
                     {u"siete", 7},
                     {u"ocho", 8},
                     {u"nueve", 9}});
                break;
            case NormalizationLanguage::german:
                add({{u"null", 0},
                     {u"eins", 1},
                     {u"zwei", 2},
                     {u"drei", 3},
                     {u"vier", 4},
                     {u"funf", 5},
                     {u"sechs", 6},
                     {u"sieben", 7},
                     {u"acht", 8},
                     {u"neun", 9}});
                break;
            case NormalizationLanguage::portuguese:
                add({{u"zero", 0},
                     {u"um", 1},
                     {u"dois", 2},
                     {u"tres", 3},
                     {u"quatro", 4},
                     {u"cinco", 5},
                     {u"seis", 6},
                     {u"sete", 7},
                     {u"oito", 8},
                     {u"nove", 9}});
                break;
        }
    }
    return out;
}

const QSet<QString>& decimalWords() {
    static const QSet<QString> w{u"point"_s, u"points"_s, u"virgule"_s, u"coma"_s, u"komma"_s, u"virgula"_s};
    return w;
}

const QHash<QString, Unit>& unitTable() {
    static const QHash<QString, Unit> table = [] {
        QHash<QString, Unit> t;
        auto add = [&](const QString& symbol, bool spaced, const QStringList& phrases) {
            for (const QString& p : phrases) t.insert(p, {symbol.isEmpty() ? p : symbol, spaced});
        };
        add(u"%"_s, false, {u"percent"_s, u"pour cent"_s, u"prozent"_s, u"por ciento"_s, u"por cento"_s});
        add(QString(), true,
            {u"hour"_s, u"hours"_s, u"heure"_s, u"heures"_s, u"hora"_s, u"horas"_s, u"stunde"_s, u"stunden"_s});
        add(u"ft"_s, true, {u"foot"_s, u"feet"_s});
        add(u"ft²"_s, true,
            {u"square foot"_s, u"square feet"_s, u"foot exponent 2"_s, u"feet exponent 2"_s, u"foot power 2"_s,
             u"feet power 2"_s});
        add(u"ft³"_s, true,
            {u"cubic foot"_s, u"cubic feet"_s, u"foot exponent 3"_s, u"feet exponent 3"_s, u"foot power 3"_s,
             u"feet power 3"_s});
        add(u"m"_s, true, {u"meter"_s, u"meters"_s, u"metre"_s, u"metres"_s});
        add(u"m²"_s, true,
            {u"square meter"_s,      u"square meters"_s,      u"square metre"_s,         u"square metres"_s,
             u"meter exponent 2"_s,  u"meters exponent 2"_s,  u"metre exponent 2"_s,     u"metres exponent 2"_s,
             u"meter power 2"_s,     u"meters power 2"_s,     u"metre power 2"_s,        u"metres power 2"_s,
             u"metre exposant 2"_s,  u"metres exposant 2"_s,  u"metre exposant deux"_s,  u"metres exposant deux"_s,
             u"metre puissance 2"_s, u"metres puissance 2"_s, u"metre puissance deux"_s, u"metres puissance deux"_s,
             u"metre carre"_s,       u"metres carres"_s,      u"metro cuadrado"_s,       u"metros cuadrados"_s,
             u"quadratmeter"_s});
        add(u"cm"_s, true,
            {u"centimeter"_s, u"centimeters"_s, u"centimetre"_s, u"centimetres"_s, u"centimetro"_s, u"centimetros"_s,
             u"zentimeter"_s, u"zentimetern"_s});
        add(u"cm³"_s, true,
            {u"cubic centimeter"_s,
             u"cubic centimeters"_s,
             u"cubic centimetre"_s,
             u"cubic centimetres"_s,
             u"centimeter exponent 3"_s,
             u"centimeters exponent 3"_s,
             u"centimetre exponent 3"_s,
             u"centimetres exponent 3"_s,
             u"centimeter power 3"_s,
             u"centimeters power 3"_s,
             u"centimetre power 3"_s,
             u"centimetres power 3"_s,
             u"centimetre exposant 3"_s,
             u"centimetres exposant 3"_s,
             u"centimetre exposant trois"_s,
             u"centimetres exposant trois"_s,
             u"centimetre puissance 3"_s,
             u"centimetres puissance 3"_s,
             u"centimetre puissance trois"_s,
             u"centimetres puissance trois"_s,
             u"centimeter cube"_s,
             u"centimeter cubes"_s,
             u"centimetre cubed"_s,
             u"centimeter cubed"_s,
             u"centimetre cube"_s,
             u"centimetres cubes"_s,
             u"centimetres cubiques"_s,
             u"centimetre cubique"_s,
             u"centimetro cubico"_s,
             u"centimetros cubicos"_s,
             u"kubikzentimeter"_s});
        return t;
    }();
    return table;
}

bool isConnector(const QString& w) {
    return w == u"and" || w == u"et" || w == u"y" || w == u"und";
}

// English scale words that stand for "one hundred" and so on when spoken after "a".
bool isBareScale(const QString& w) {
    return w == u"hundred" || w == u"thousand" || w == u"million";
}

// Number words that are also the indefinite article.
bool isArticle(const QString& w) {
    return w == u"un" || w == u"une" || w == u"una" || w == u"um" || w == u"uma";
}

// "un million", "un millón", "um milhão": a round million after the article stays in words.
bool isMillionWithArticle(const QList<WordToken>& tokens, qsizetype b, qsizetype e) {
    static const QSet<QString> millions{u"million"_s,  u"millions"_s, u"millon"_s,
                                        u"millones"_s, u"milhao"_s,   u"milhoes"_s};
    if (e == b || !isArticle(tokens[b].normalized)) return false;
    for (qsizetype i = b + 1; i <= e; ++i)
        if (!millions.contains(tokens[i].normalized)) return false;
    return true;
}

// Words before a bare scale word that make it a rough quantity ("a few hundred").
bool isQuantifier(const QString& w) {
    return w == u"few" || w == u"several" || w == u"many" || w == u"couple" || w == u"hundreds" || w == u"thousands";
}

class Rewriter {
public:
    Rewriter(const QString& text, const NormalizationLanguages& languages, TranscriptLanguage transcript)
        : text_(text), languages_(languages), tokens_(tokens(text)), digits_(digitWords(languages)) {
        blocked_.reserve(tokens_.size());
        for (const WordToken& t : tokens_) {
            bool blocked = false;
            for (const QString& w : t.normalized.split(u' '))
                blocked = blocked || !LanguageWords::mayReadAsNumber(w, languages, transcript);
            blocked_.append(blocked);
        }
    }

    QString run() {
        if (tokens_.isEmpty()) return text_;
        QString out;
        qsizetype cursor = 0;
        qsizetype b = 0;
        const qsizetype count = tokens_.size();
        // A small number word left as spoken: a number right after it is the rest of a time or a
        // pair ("three thirty", "nine eleven") and stays spoken too.
        qsizetype keptSmall = -1;
        while (b < count) {
            QString number;
            qsizetype e = -1;
            if (auto run = digitSequence(b, 3); run && !isName(b)) {
                e = run->first;
                number = run->second;
            } else if (auto phrase = numberPhrase(b)) {
                e = phrase->first;
                const qint64 v = phrase->second;
                const bool written = tokens_[b].normalized.front().isDigit();
                if (isName(b) || beforeOrdinalEnding(e) ||
                    (keptSmall >= 0 && keptSmall == b - 1 && joined(b - 1) && !written) ||
                    isMillionWithArticle(tokens_, b, e) || (written && e == b && keepsLeadingZero(b))) {
                    b = e + 1;
                    continue;
                }
                if (const auto article = scaleAfterArticle(b, e); article == Article::keepWords) {
                    b = e + 1;
                    continue;
                } else if (article == Article::readAsOne) {
                    number = QString::number(v);
                    --b;
                } else if (auto year = yearContinuation(b, e, v)) {
                    e = year->first;
                    number = QString::number(year->second);
                } else if (v <= 9 && !decimalPart(e) && !unitPhrase(e)) {
                    if (!written && !isArticle(tokens_[b].normalized)) keptSmall = b;
                    ++b;
                    continue;
                } else {
                    number = QString::number(v);
                }
            } else {
                ++b;
                continue;
            }
            qsizetype last = e;
            QString fraction;
            if (auto dec = decimalPart(e)) {
                last = dec->first;
                fraction = dec->second;
            }
            std::optional<Unit> unit;
            if (auto u = unitPhrase(last)) {
                last = u->first;
                unit = u->second;
            }
            out.append(QStringView(text_).mid(cursor, tokens_[b].start - cursor));
            out.append(number);
            if (!fraction.isEmpty()) out.append(u'.' + fraction);
            if (unit) {
                if (unit->spaced) out.append(u' ');
                // German nouns keep their capital: "zwei Stunden" is "2 Stunden".
                const QString& spoken = tokens_[last].normalized;
                if ((spoken == u"stunde" || spoken == u"stunden") && unit->symbol == spoken)
                    out.append(QStringView(text_).mid(tokens_[last].start, tokens_[last].end - tokens_[last].start));
                else
                    out.append(unit->symbol);
            }
            cursor = tokens_[last].end;
            b = last + 1;
        }
        out.append(QStringView(text_).mid(cursor));
        return out;
    }

private:
    enum class Article { none, keepWords, readAsOne };

    // A number word written with a capital inside a sentence belongs to a name or title
    // ("Ocean's Eleven", "Les Quatre Cents Coups").
    bool isName(qsizetype b) const { return LanguageWords::capitalisedInSentence(text_, tokens_[b].start); }

    // "vingt et unième": the number is the first half of an ordinal that is not read as one.
    bool beforeOrdinalEnding(qsizetype e) const {
        if (!joined(e) || !isConnector(tokens_[e + 1].normalized) || !joined(e + 1)) return false;
        return tokens_[e + 2].normalized.endsWith(u"ieme");
    }

    // Written digits with a leading zero are a code or a phone number: "0142" keeps its zero.
    bool keepsLeadingZero(qsizetype b) const {
        const QString& n = tokens_[b].normalized;
        return n.size() > 1 && n.front() == u'0';
    }

    // "a hundred", "a million ideas": a round number after "a" stays in words, and so does a rough
    // quantity ("a few hundred"); "a hundred and five" is read whole, the article as one.
    Article scaleAfterArticle(qsizetype b, qsizetype e) const {
        if (b == 0 || !isBareScale(tokens_[b].normalized) || !joined(b - 1)) return Article::none;
        const QString& before = tokens_[b - 1].normalized;
        if (isQuantifier(before)) return Article::keepWords;
        if (before != u"a" || !languages_.contains(NormalizationLanguage::english)) return Article::none;
        for (qsizetype i = b; i <= e; ++i)
            if (!isBareScale(tokens_[i].normalized)) return Article::readAsOne;
        return Article::keepWords;
    }

    // Tokens i and i + 1 belong to one spoken number only when nothing but white space or a hyphen
    // stands between them: a sentence mark ends the number ("She is twenty. One day").
    bool joined(qsizetype i) const {
        if (i + 1 >= tokens_.size()) return false;
        for (qsizetype k = tokens_[i].end; k < tokens_[i + 1].start; ++k) {
            const QChar c = text_[k];
            if (!c.isSpace() && c != u'-' && c != QChar(0x2010) && c != QChar(0x2011) && c != QChar(0x2012))
                return false;
        }
        return true;
    }

    // The last token index reachable from b without crossing a break, at most `limit` tokens.
    qsizetype reach(qsizetype b, int limit) const {
        qsizetype e = b;
        while (e - b + 1 < limit && joined(e)) ++e;
        return e;
    }

    // A run of single digit words, at least `minimum` long: two alone are often a rough count
    // ("deux trois jours").
    std::optional<std::pair<qsizetype, QString>> digitSequence(qsizetype b, int minimum = 2) const {
        if (b >= tokens_.size()) return std::nullopt;
        const QString& first = tokens_[b].normalized;
        if (isConnector(first) || first == u"e") return std::nullopt;
        QString digits;
        qsizetype i = b;
        while (i < tokens_.size() && !blocked_[i]) {
            auto it = digits_.constFind(tokens_[i].normalized);
            if (it == digits_.constEnd()) break;
            digits.append(QChar(u'0' + it.value()));
            if (!joined(i)) {
                ++i;
                break;
            }
            ++i;
        }
        if (digits.size() < minimum) return std::nullopt;
        return std::pair{b + digits.size() - 1, digits};
    }

    std::optional<std::pair<qsizetype, qint64>> numberPhrase(qsizetype b) const {
        if (b >= tokens_.size() || blocked_[b] || isConnector(tokens_[b].normalized)) return std::nullopt;
        qsizetype maxE = reach(b, kMaxPhraseTokens);
        for (qsizetype i = b + 1; i <= maxE; ++i)
            if (blocked_[i]) maxE = i - 1;
        for (qsizetype e = maxE; e >= b; --e) {
            QStringList words;
            for (qsizetype i = b; i <= e; ++i) words.append(tokens_[i].normalized);
            if (auto v = parseNumber(words.join(u' '), languages_)) return std::pair{e, *v};
        }
        return std::nullopt;
    }

    // "twenty twenty four", "nineteen oh five": a spoken year is two numbers read as one.
    std::optional<std::pair<qsizetype, qint64>> yearContinuation(qsizetype b, qsizetype e, qint64 v) const {
        if ((v != 19 && v != 20) || !joined(e) || tokens_[b].normalized.front().isDigit()) return std::nullopt;
        if (tokens_[e + 1].normalized.front().isDigit()) return std::nullopt;
        if (auto run = digitSequence(e + 1); run && run->second.size() == 2 && run->second.front() == u'0')
            return std::pair{run->first, v * 100 + run->second.toLongLong()};
        if (auto next = numberPhrase(e + 1); next && next->second >= 10 && next->second <= 99)
            return std::pair{next->first, v * 100 + next->second};
        return std::nullopt;
    }

    std::optional<std::pair<qsizetype, QString>> decimalPart(qsizetype d) const {
        if (!joined(d) || !decimalWords().contains(tokens_[d + 1].normalized) || !joined(d + 1)) return std::nullopt;
        if (auto run = digitSequence(d + 2)) return run;
        if (auto phrase = numberPhrase(d + 2); phrase && phrase->second >= 0)
            return std::pair{phrase->first, QString::number(phrase->second)};
        return std::nullopt;
    }

    std::optional<std::pair<qsizetype, Unit>> unitPhrase(qsizetype d) const {
        if (!joined(d)) return std::nullopt;
        const qsizetype s = d + 1;
        for (qsizetype e = reach(s, 3); e >= s; --e) {
            QStringList words;
            for (qsizetype i = s; i <= e; ++i) words.append(tokens_[i].normalized);
            auto it = unitTable().constFind(words.join(u' '));
            if (it != unitTable().constEnd()) return std::pair{e, it.value()};
        }
        return std::nullopt;
    }

    const QString& text_;
    const NormalizationLanguages& languages_;
    QList<WordToken> tokens_;
    QHash<QString, int> digits_;
    QList<bool> blocked_;  // number words that are another enabled language's ordinary words here
};

}  // namespace

QString normalize(const QString& text, const NormalizationLanguages& languages, TranscriptLanguage transcript) {
    return Rewriter(text, languages, transcript).run();
}

}  // namespace corvella::SpokenNumberNormalizer
