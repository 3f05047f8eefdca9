#include "Corvella/postprocess/SplitWordRepair.h"

#include <QHash>
#include <algorithm>

#include "Corvella/postprocess/RealWords.h"
#include "TessalineUtils/Regex.h"
#include "platform/language/LanguageRecognizer.h"
#include "platform/spelling/SpellChecker.h"

using namespace Qt::StringLiterals;
using tessaline::Regex;

namespace corvella::SplitWordRepair {

namespace {

const QHash<QString, QStringList>& singleLetterWords() {
    static const QHash<QString, QStringList> t{
        {u"en"_s, {u"a"_s, u"i"_s}},
        {u"fr"_s, {u"a"_s, u"à"_s, u"y"_s, u"ô"_s}},
        {u"es"_s, {u"a"_s, u"e"_s, u"o"_s, u"u"_s, u"y"_s}},
        {u"it"_s, {u"a"_s, u"e"_s, u"è"_s, u"i"_s, u"o"_s, u"ò"_s}},
        {u"pt"_s, {u"a"_s, u"à"_s, u"e"_s, u"é"_s, u"o"_s, u"ó"_s}},
        {u"de"_s, {}},
        {u"ro"_s, {u"a"_s, u"e"_s, u"i"_s, u"o"_s}},
        {u"pl"_s, {u"a"_s, u"i"_s, u"o"_s, u"u"_s, u"w"_s, u"z"_s}},
        {u"cs"_s, {u"a"_s, u"i"_s, u"k"_s, u"o"_s, u"s"_s, u"u"_s, u"v"_s, u"z"_s}},
        {u"sl"_s, {u"a"_s, u"h"_s, u"k"_s, u"o"_s, u"s"_s, u"u"_s, u"v"_s, u"z"_s}},
        {u"ru"_s, {u"а"_s, u"б"_s, u"в"_s, u"ж"_s, u"и"_s, u"к"_s, u"о"_s, u"с"_s, u"у"_s, u"я"_s}},
        {u"uk"_s, {u"а"_s, u"б"_s, u"в"_s, u"ж"_s, u"з"_s, u"й"_s, u"і"_s, u"о"_s, u"с"_s, u"у"_s, u"я"_s}},
        {u"bg"_s, {u"а"_s, u"в"_s, u"е"_s, u"и"_s, u"о"_s, u"с"_s, u"у"_s, u"я"_s}}};
    return t;
}

const QHash<QString, QStringList>& suffixFragments() {
    static const QHash<QString, QStringList> t{
        {u"en"_s, {u"al"_s, u"ed"_s, u"ent"_s, u"ing"_s, u"ment"_s, u"ness"_s, u"sion"_s, u"ted"_s, u"ting"_s}},
        {u"fr"_s, {u"able"_s, u"aient"_s}}};
    return t;
}

const QSet<QString>& negationClosers() {
    static const QSet<QString> w{u"pas"_s,   u"plus"_s,     u"jamais"_s, u"guère"_s,  u"guere"_s,
                                 u"point"_s, u"personne"_s, u"aucun"_s,  u"aucune"_s, u"nul"_s,
                                 u"nulle"_s, u"ni"_s,       u"que"_s,    u"qu"_s,     u"rien"_s};
    return w;
}

bool isApostrophe(QChar c) {
    return c == u'\'' || c == QChar(0x2019);
}
bool isNegationBoundary(QChar c) {
    return QStringView(u".!?…;\n\r").contains(c);
}

QString baseLanguage(const QString& code) {
    qsizetype i = 0;
    while (i < code.size() && code[i] != u'-' && code[i] != u'_') ++i;
    return code.left(i);
}

// One user-perceived character: a letter run of one code point (plus any combining marks).
bool isSingleCharacter(QStringView s) {
    if (s.isEmpty()) return false;
    qsizetype n = s[0].isHighSurrogate() && s.size() > 1 ? 2 : 1;
    while (n < s.size() && s[n].isMark()) ++n;
    return n == s.size();
}

bool isLowerCaseCharacter(QChar c) {
    if (c.isLower()) return true;
    return c.toLower() == c && (c.toUpper() != c || c.isUpper() || c.isTitleCase());
}

class Repairer {
public:
    Repairer(const QStringList& spellLanguages, std::optional<QString> detected, const SpellChecker& spelling)
        : languages_(spellLanguages), detected_(std::move(detected)), spelling_(spelling) {}

    bool acceptedIn(const QString& word, const QString& language) {
        const QString key = language + QChar(0) + word;
        auto it = cache_.constFind(key);
        if (it != cache_.constEnd()) return it.value();
        const bool ok = spelling_.accepts(word, language);
        cache_.insert(key, ok);
        return ok;
    }

    bool accepted(const QString& word) {
        for (const QString& l : languages_)
            if (acceptedIn(word, l)) return true;
        return false;
    }

    bool isFragment(const QString& w, const QString& joined) {
        if (languages_.isEmpty()) return true;
        if (!accepted(w)) return true;
        const QString lower = w.toLower();
        if (detected_ && suffixFragments().value(baseLanguage(*detected_)).contains(lower) &&
            acceptedIn(joined, *detected_))
            return true;
        for (const QString& l : languages_)
            if (acceptedIn(w, l) && !suffixFragments().value(baseLanguage(l)).contains(lower)) return false;
        return true;
    }

    bool isStrayLetter(const QString& w) {
        if (!isSingleCharacter(w)) return false;
        const QString letter = w.toLower();
        if (languages_.isEmpty()) return true;
        for (const QString& l : languages_) {
            auto row = singleLetterWords().constFind(baseLanguage(l));
            if (row == singleLetterWords().constEnd() || row->contains(letter)) return false;
        }
        return true;
    }

    bool shouldJoin(const QString& l, const QString& r) {
        const QString joined = l + r;
        if (joined.size() > 30) return false;
        // The halves are cached words that mostly settle the question; the joined form is nearly
        // always a miss in every language, and a miss is hunspell's slowest answer, so it goes last.
        const bool splitAtFragment = l.toLower() + u' ' + r.toLower() == u"ex ample" || isFragment(l, joined) ||
                                     isFragment(r, joined) || isStrayLetter(r);
        return splitAtFragment && accepted(joined);
    }

private:
    QStringList languages_;
    std::optional<QString> detected_;
    const SpellChecker& spelling_;
    QHash<QString, bool> cache_;
};

bool hasOpenNegation(const QString& text, qsizetype position) {
    if (position == 0) return false;
    bool open = false;
    QString word;
    for (qsizetype i = 0; i < position; ++i) {
        const QChar c = text[i];
        if (c.isLetter()) {
            word.append(c);
            continue;
        }
        if (!word.isEmpty()) {
            const QString lower = word.toLower();
            if (lower == u"ne" || (lower == u"n" && isApostrophe(c)))
                open = true;
            else if (negationClosers().contains(lower))
                open = false;
        }
        word.clear();
        if (isNegationBoundary(c)) open = false;
    }
    if (!word.isEmpty()) {
        const QString lower = word.toLower();
        if (lower == u"ne") return true;
        if (negationClosers().contains(lower)) return false;
    }
    return open;
}

}  // namespace

QSet<QString> protectedWords(const QList<tessaline::WordReplacement>& entries) {
    QSet<QString> out;
    for (const auto& e : entries) {
        const QString& r = e.replacement;
        if (r.size() > 30 || std::none_of(r.begin(), r.end(), [](QChar c) { return c.isLetter(); }) ||
            std::any_of(r.begin(), r.end(), [](QChar c) { return c.isSpace(); }))
            continue;
        out.insert(r.toLower());
    }
    return out;
}

QString collapseSpacedCapitals(const QString& text) {
    static const Regex& pattern = Regex::shared(u"(?<![\\p{L}\\p{N}])\\p{Lu}(?: \\p{Lu})+(?![\\p{L}\\p{N}])"_s);
    if (!text.contains(u' ')) return text;
    return pattern.replaced(text, [&](const Regex::Match& m) {
        // "I I think" is a stutter of the pronoun, not an acronym.
        const QString run = m.captured(text);
        return run.count(u'I') * 2 - 1 == run.size() ? run : QString(run).remove(u' ');
    });
}

QString repair(const QString& transcript, const QStringList& codes, const QSet<QString>& protectedSet,
               const SpellChecker& spelling, const LanguageRecognizer& recognizer) {
    return repair(transcript, codes, protectedSet, spelling, recognizer, RealWords::userLocaleName());
}

QString repair(const QString& transcript, const QStringList& codes, const QSet<QString>& protectedSet,
               const SpellChecker& spelling, const LanguageRecognizer& recognizer, const QString& localeName) {
    static const Regex& letters = Regex::shared(u"\\p{L}+"_s);
    const QString t = collapseSpacedCapitals(transcript);
    if (!letters.isValid() || !t.contains(u' ')) return t;

    const QStringList available = spelling.availableLanguages();
    auto spellLanguage = [&](const QString& code) -> std::optional<QString> {
        return RealWords::regionalDictionary(code, available, localeName);
    };
    // Detection is restricted to languages that have a dictionary: no other could take part.
    QStringList candidates;
    for (const QString& a : available)
        if (!candidates.contains(baseLanguage(a))) candidates.append(baseLanguage(a));
    std::optional<QString> detectedCode;
    if (auto h = recognizer.dominantLanguage(t, candidates); h && h->probability >= 0.9) detectedCode = h->language;

    QStringList allCodes = codes;
    if (detectedCode && !allCodes.contains(*detectedCode)) allCodes.append(*detectedCode);
    QStringList spellLanguages;
    for (const QString& c : allCodes)
        if (auto s = spellLanguage(c)) spellLanguages.append(*s);
    std::optional<QString> detected = detectedCode ? spellLanguage(*detectedCode) : std::nullopt;
    if (spellLanguages.isEmpty() && protectedSet.isEmpty()) return t;

    const QList<Regex::Match> tokens = letters.matches(t);
    if (tokens.size() < 2) return t;
    Repairer r(spellLanguages, detected, spelling);
    auto text = [&](qsizetype i) { return tokens[i].captured(t); };
    auto singleSpaceBetween = [&](qsizetype a, qsizetype b) {
        return tokens[b].start() - tokens[a].end() == 1 && t[tokens[a].end()] == u' ';
    };
    auto touchesApostrophe = [&](qsizetype i) {
        const qsizetype s = tokens[i].start(), e = tokens[i].end();
        return (s > 0 && isApostrophe(t[s - 1])) || (e < t.size() && isApostrophe(t[e]));
    };

    QString out;
    qsizetype copy = 0;
    qsizetype i = 0;
    while (i < tokens.size() - 1) {
        const QString L = text(i), R = text(i + 1);
        const bool isProtected = protectedSet.contains((L + R).toLower());
        if (!singleSpaceBetween(i, i + 1)) {
            ++i;
            continue;
        }
        if (!isProtected && !std::all_of(R.begin(), R.end(), isLowerCaseCharacter)) {
            ++i;
            continue;
        }
        if ((isSingleCharacter(L) && touchesApostrophe(i)) || (isSingleCharacter(R) && touchesApostrophe(i + 1))) {
            ++i;
            continue;
        }
        if (isSingleCharacter(R) && i + 2 < tokens.size() && singleSpaceBetween(i + 1, i + 2) &&
            r.accepted(R + text(i + 2))) {
            ++i;
            continue;
        }
        bool join = isProtected;
        if (!join && L.toLower() + u' ' + R.toLower() == u"ri en" && r.accepted(L + R) &&
            hasOpenNegation(t, tokens[i].start()))
            join = true;
        if (!join) join = r.shouldJoin(L, R);
        if (join) {
            out.append(QStringView(t).mid(copy, tokens[i].start() - copy));
            out.append(L + R);
            copy = tokens[i + 1].end();
            i += 2;
        } else {
            ++i;
        }
    }
    out.append(QStringView(t).mid(copy));
    return out;
}

}  // namespace corvella::SplitWordRepair
