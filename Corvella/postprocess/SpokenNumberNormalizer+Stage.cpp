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
                add({{u"un", 1},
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
        add(u"%"_s, false, {u"percent"_s, u"pour cent"_s, u"prozent"_s, u"por ciento"_s});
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

class Rewriter {
public:
    Rewriter(const QString& text, const NormalizationLanguages& languages)
        : text_(text), languages_(languages), tokens_(tokens(text)), digits_(digitWords(languages)) {}

    QString run() {
        if (tokens_.isEmpty()) return text_;
        QString out;
        qsizetype cursor = 0;
        qsizetype b = 0;
        const qsizetype count = tokens_.size();
        while (b < count) {
            QString number;
            qsizetype e = -1;
            if (auto run = digitSequence(b)) {
                e = run->first;
                number = run->second;
            } else if (auto phrase = numberPhrase(b)) {
                e = phrase->first;
                const qint64 v = phrase->second;
                if (auto year = yearContinuation(b, e, v)) {
                    e = year->first;
                    number = QString::number(year->second);
                } else if (v <= 9 && !decimalPart(e) && !unitPhrase(e)) {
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
                out.append(unit->symbol);
            }
            cursor = tokens_[last].end;
            b = last + 1;
        }
        out.append(QStringView(text_).mid(cursor));
        return out;
    }

private:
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

    std::optional<std::pair<qsizetype, QString>> digitSequence(qsizetype b) const {
        if (b >= tokens_.size()) return std::nullopt;
        const QString& first = tokens_[b].normalized;
        if (isConnector(first) || first == u"e") return std::nullopt;
        QString digits;
        qsizetype i = b;
        while (i < tokens_.size()) {
            auto it = digits_.constFind(tokens_[i].normalized);
            if (it == digits_.constEnd()) break;
            digits.append(QChar(u'0' + it.value()));
            if (!joined(i)) {
                ++i;
                break;
            }
            ++i;
        }
        if (digits.size() < 2) return std::nullopt;
        return std::pair{b + digits.size() - 1, digits};
    }

    std::optional<std::pair<qsizetype, qint64>> numberPhrase(qsizetype b) const {
        if (b >= tokens_.size() || isConnector(tokens_[b].normalized)) return std::nullopt;
        const qsizetype maxE = reach(b, kMaxPhraseTokens);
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
};

}  // namespace

QString normalize(const QString& text, const NormalizationLanguages& languages) {
    return Rewriter(text, languages).run();
}

}  // namespace corvella::SpokenNumberNormalizer
