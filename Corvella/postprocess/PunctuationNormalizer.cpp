#include "Corvella/postprocess/PunctuationNormalizer.h"

#include <algorithm>

#include "Corvella/postprocess/LanguageWords.h"
#include "Corvella/postprocess/SpokenNumberNormalizer.h"
#include "TessalineDictation/postprocessing/TextHelpers.h"
#include "TessalineUtils/Regex.h"
#include "platform/tagger/Tagger.h"

using namespace Qt::StringLiterals;
using tessaline::Regex;

namespace corvella::PunctuationNormalizer {

namespace {

using L = NormalizationLanguage;

struct PunctuationEntry {
    QString word;
    QString symbol;
    L language;
};

struct CachedRule {
    const Regex* regex;
    QString symbol;
    L language;
    QString key;
};

const QList<PunctuationEntry>& punctuationEntries() {
    static const QList<PunctuationEntry> entries{
        {u"period"_s, u"."_s, L::english},
        {u"full stop"_s, u"."_s, L::english},
        {u"comma"_s, u","_s, L::english},
        {u"exclamation mark"_s, u"!"_s, L::english},
        {u"exclamation point"_s, u"!"_s, L::english},
        {u"question mark"_s, u"?"_s, L::english},
        {u"colon"_s, u":"_s, L::english},
        {u"semicolon"_s, u";"_s, L::english},
        {u"dash"_s, u"—"_s, L::english},
        {u"hyphen"_s, u"-"_s, L::english},
        {u"ellipsis"_s, u"…"_s, L::english},
        {u"dot"_s, u"."_s, L::english},
        {u"slash"_s, u"/"_s, L::english},
        {u"backslash"_s, u"\\"_s, L::english},
        {u"pipe"_s, u"|"_s, L::english},
        {u"plus"_s, u"+"_s, L::english},
        {u"hash"_s, u"#"_s, L::english},
        {u"at sign"_s, u"@"_s, L::english},
        {u"ampersand"_s, u"&"_s, L::english},
        {u"percent"_s, u"%"_s, L::english},
        {u"open parenthesis"_s, u"("_s, L::english},
        {u"close parenthesis"_s, u")"_s, L::english},
        {u"open bracket"_s, u"["_s, L::english},
        {u"close bracket"_s, u"]"_s, L::english},
        {u"open brace"_s, u"{"_s, L::english},
        {u"close brace"_s, u"}"_s, L::english},
        {u"open quote"_s, u"\""_s, L::english},
        {u"close quote"_s, u"\""_s, L::english},
        {u"apostrophe"_s, u"'"_s, L::english},
        {u"new line"_s, u"\n"_s, L::english},
        {u"new paragraph"_s, u"\n\n"_s, L::english},
        {u"point"_s, u"."_s, L::french},
        {u"virgule"_s, u","_s, L::french},
        {u"point d'exclamation"_s, u"!"_s, L::french},
        {u"point d'interrogation"_s, u"?"_s, L::french},
        {u"deux points"_s, u":"_s, L::french},
        {u"point virgule"_s, u";"_s, L::french},
        {u"tiret"_s, u"—"_s, L::french},
        {u"trait d'union"_s, u"-"_s, L::french},
        {u"points de suspension"_s, u"…"_s, L::french},
        {u"a la ligne"_s, u"\n"_s, L::french},
        {u"nouveau paragraphe"_s, u"\n\n"_s, L::french},
        {u"punkt"_s, u"."_s, L::german},
        {u"komma"_s, u","_s, L::german},
        {u"ausrufezeichen"_s, u"!"_s, L::german},
        {u"fragezeichen"_s, u"?"_s, L::german},
        {u"doppelpunkt"_s, u":"_s, L::german},
        {u"semikolon"_s, u";"_s, L::german},
        {u"gedankenstrich"_s, u"—"_s, L::german},
        {u"bindestrich"_s, u"-"_s, L::german},
        {u"auslassungspunkte"_s, u"…"_s, L::german},
        {u"neue zeile"_s, u"\n"_s, L::german},
        {u"neuer absatz"_s, u"\n\n"_s, L::german},
        {u"ponto final"_s, u"."_s, L::portuguese},
        {u"ponto de exclamacao"_s, u"!"_s, L::portuguese},
        {u"ponto de interrogacao"_s, u"?"_s, L::portuguese},
        {u"dois pontos"_s, u":"_s, L::portuguese},
        {u"ponto e virgula"_s, u";"_s, L::portuguese},
        {u"nova linha"_s, u"\n"_s, L::portuguese},
        {u"novo paragrafo"_s, u"\n\n"_s, L::portuguese},
        {u"ponto"_s, u"."_s, L::portuguese},
        {u"virgula"_s, u","_s, L::portuguese},
        {u"travessao"_s, u"—"_s, L::portuguese},
        {u"hifen"_s, u"-"_s, L::portuguese},
        {u"reticencias"_s, u"…"_s, L::portuguese},
    };
    return entries;
}

const QSet<QString>& ambiguousPunctuationWords() {
    static const QSet<QString> words{u"period"_s, u"dash"_s,    u"colon"_s, u"pipe"_s,    u"slash"_s,
                                     u"dot"_s,    u"plus"_s,    u"hash"_s,  u"percent"_s, u"point"_s,
                                     u"komma"_s,  u"virgule"_s, u"punkt"_s, u"ponto"_s,   u"virgula"_s};
    return words;
}

struct RuleLists {
    QList<CachedRule> multiWord;
    QList<CachedRule> singleWord;
    QList<CachedRule> ambiguous;
};

const RuleLists& rules() {
    static const RuleLists lists = [] {
        RuleLists r;
        QList<PunctuationEntry> multi;
        for (const PunctuationEntry& e : punctuationEntries()) {
            const Regex& re = Regex::shared(u"(?i)\\b"_s + Regex::escapedPattern(e.word) + u"\\b"_s);
            if (!re.isValid()) continue;
            if (e.word.contains(u' '))
                multi.append(e);
            else if (ambiguousPunctuationWords().contains(e.word))
                r.ambiguous.append({&re, e.symbol, e.language, tessaline::text::literalKey(e.word)});
            else
                r.singleWord.append({&re, e.symbol, e.language, tessaline::text::literalKey(e.word)});
        }
        std::stable_sort(multi.begin(), multi.end(),
                         [](const auto& a, const auto& b) { return a.word.size() > b.word.size(); });
        for (const PunctuationEntry& e : multi)
            r.multiWord.append({&Regex::shared(u"(?i)\\b"_s + Regex::escapedPattern(e.word) + u"\\b"_s), e.symbol,
                                e.language, tessaline::text::literalKey(e.word)});
        return r;
    }();
    return lists;
}

// German determiners that cannot stand before the word's gender: "ich mag das Punkt" ends a
// sentence, "das Komma" names the mark.
bool disagrees(const QString& determiner, const QString& word) {
    static const QSet<QString> masculine{u"punkt"_s, u"doppelpunkt"_s, u"gedankenstrich"_s, u"bindestrich"_s,
                                         u"neuer absatz"_s};
    static const QSet<QString> neuter{u"komma"_s, u"semikolon"_s, u"fragezeichen"_s, u"ausrufezeichen"_s};
    static const QSet<QString> notMasculine{u"das"_s,    u"die"_s,  u"eine"_s,  u"keine"_s, u"meine"_s,  u"deine"_s,
                                            u"unsere"_s, u"jede"_s, u"jedes"_s, u"diese"_s, u"dieses"_s, u"zur"_s};
    static const QSet<QString> notNeuter{u"der"_s,    u"die"_s,    u"den"_s,     u"eine"_s,   u"einen"_s,
                                         u"keine"_s,  u"keinen"_s, u"meine"_s,   u"meinen"_s, u"deine"_s,
                                         u"deinen"_s, u"unsere"_s, u"unseren"_s, u"jeder"_s,  u"jede"_s,
                                         u"jeden"_s,  u"dieser"_s, u"diese"_s,   u"diesen"_s, u"zur"_s};
    const QString d = determiner.toLower();
    const QString w = word.toLower();
    return (masculine.contains(w) && notMasculine.contains(d)) || (neuter.contains(w) && notNeuter.contains(d));
}

// A spoken mark right after an article, determiner or possessive is the word itself ("the comma is
// missing", "der Punkt ist wichtig").
bool namedAsNoun(const QString& text, const Regex::Match& m, const CachedRule& rule,
                 const NormalizationLanguages& languages) {
    const QString before = LanguageWords::wordBefore(text, m.start());
    if (!LanguageWords::isDeterminer(before, languages)) return false;
    return rule.language != L::german || !disagrees(before, m.captured(text));
}

// A mark's name used as a plain phrase: "deux points à discuter", "dois pontos para discutir" count
// points, and an ambiguous name before a number is a word ("Punkt zehn Uhr").
bool usedAsPhrase(const QString& text, const Regex::Match& m) {
    static const QSet<QString> counted{u"deux points"_s, u"dois pontos"_s};
    static const QSet<QString> linking{u"a"_s,    u"à"_s,   u"de"_s,    u"d"_s,    u"du"_s,  u"des"_s,
                                       u"pour"_s, u"sur"_s, u"en"_s,    u"avec"_s, u"que"_s, u"para"_s,
                                       u"por"_s,  u"em"_s,  u"sobre"_s, u"com"_s,  u"do"_s,  u"da"_s};
    const QString after = LanguageWords::wordAfter(text, m.end());
    if (counted.contains(m.captured(text).toLower())) return linking.contains(after.toLower());
    if (!ambiguousPunctuationWords().contains(m.captured(text).toLower()) || after.isEmpty()) return false;
    if (after.front().isDigit()) return true;
    // "one", "un", "um" open the next sentence as often as they count.
    static const QSet<QString> articles{u"one"_s, u"un"_s,  u"une"_s, u"uno"_s,  u"una"_s,
                                        u"um"_s,  u"uma"_s, u"ein"_s, u"eine"_s, u"eins"_s};
    const QString word = SpokenNumberNormalizer::normalizedPhrase(after);
    return !articles.contains(word) &&
           SpokenNumberNormalizer::parseNumber(word, NormalizationLanguageSet::all()).has_value();
}

bool isContentWord(LexicalClass c) {
    return c == LexicalClass::noun || c == LexicalClass::verb || c == LexicalClass::adjective ||
           c == LexicalClass::adverb;
}

QString applyAmbiguousRule(const CachedRule& rule, const QString& input, const Tagger& tagger,
                           const NormalizationLanguages& languages, TranscriptLanguage transcript) {
    // The tagger knows English words only: it would take French "virgule" for the English noun. It
    // judges another language's word only in English speech, or when the speech may be English.
    const bool useTagger = rule.language == L::english ||
                           (languages.contains(L::english) && (!transcript || *transcript == L::english));
    const QList<Regex::Match> found = rule.regex->matches(input);
    if (found.isEmpty()) return input;
    QString working = input;
    for (auto it = found.crbegin(); it != found.crend(); ++it) {
        const Regex::Match& m = *it;
        if (namedAsNoun(input, m, rule, languages) || usedAsPhrase(input, m)) continue;
        if (working.split(u' ', Qt::SkipEmptyParts).size() < 2) {
            working.replace(m.start(), m.length(), rule.symbol);
            continue;
        }
        const bool content = useTagger && isContentWord(tagger.lexicalClass(input, m.start()));
        auto trimBlank = [](const QString& s) {
            qsizetype a = 0, b = s.size();
            while (a < b && (s[a] == u' ' || s[a] == u'\t' || s[a].category() == QChar::Separator_Space)) ++a;
            while (b > a && (s[b - 1] == u' ' || s[b - 1] == u'\t' || s[b - 1].category() == QChar::Separator_Space))
                --b;
            return s.mid(a, b - a);
        };
        const QString after = trimBlank(working.mid(m.end()));
        bool replace;
        if (!after.isEmpty()) {
            replace = !content;
        } else if (!content) {
            replace = true;
        } else {
            const QString before = trimBlank(working.left(m.start()));
            const QStringList pieces = before.split(u' ', Qt::SkipEmptyParts);
            if (pieces.isEmpty()) {
                replace = true;
            } else {
                const qsizetype at = working.left(m.start()).lastIndexOf(pieces.last());
                if (at < 0) {
                    replace = true;
                } else {
                    const LexicalClass prev = tagger.lexicalClass(input, at);
                    replace = !(prev == LexicalClass::determiner || prev == LexicalClass::adjective);
                }
            }
        }
        if (replace) working.replace(m.start(), m.length(), rule.symbol);
    }
    return working;
}

// Straight double quotes open and close in turn: the white space inside a pair goes, the white
// space outside it stays ("said " hi " then" → "said "hi" then").
QString tightenQuotes(const QString& text) {
    QString out;
    out.reserve(text.size());
    bool open = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c != u'"') {
            out.append(c);
            continue;
        }
        if (!open) {
            out.append(c);
            while (i + 1 < text.size() && text[i + 1].isSpace()) ++i;
        } else {
            while (!out.isEmpty() && out.back().isSpace()) out.chop(1);
            out.append(c);
        }
        open = !open;
    }
    return out;
}

}  // namespace

QString normalize(const QString& text, const NormalizationLanguages& languages, const Tagger& tagger,
                  TranscriptLanguage transcript) {
    const RuleLists& lists = rules();
    QString out = text;
    const tessaline::text::LiteralPrefilter prefilter(text);
    auto wanted = [&](const CachedRule& r) { return languages.contains(r.language) && prefilter.mayMatch(out, r.key); };
    auto replace = [&](const CachedRule& r) {
        const QString current = out;
        out = r.regex->replaced(current, [&](const Regex::Match& m) {
            return namedAsNoun(current, m, r, languages) || usedAsPhrase(current, m) ? m.captured(current) : r.symbol;
        });
    };
    for (const CachedRule& r : lists.multiWord)
        if (wanted(r)) replace(r);
    for (const CachedRule& r : lists.singleWord)
        if (wanted(r)) replace(r);
    for (const CachedRule& r : lists.ambiguous)
        if (wanted(r)) out = applyAmbiguousRule(r, out, tagger, languages, transcript);
    // White space before closing marks and after opening brackets goes. Quotes are paired instead,
    // and an apostrophe keeps the space after it ("the kids' toys").
    static const Regex& beforeClosing = Regex::shared(u"\\s+([.!?,;:…)}\\]])"_s);
    static const Regex& afterOpening = Regex::shared(u"([(\\[{])\\s+"_s);
    out = beforeClosing.replaced(out, u"$1"_s);
    out = afterOpening.replaced(out, u"$1"_s);
    return tightenQuotes(out);
}

QString normalize(const QString& text, const NormalizationLanguages& languages, TranscriptLanguage transcript) {
    return normalize(text, languages, *sharedTagger(), transcript);
}

}  // namespace corvella::PunctuationNormalizer
