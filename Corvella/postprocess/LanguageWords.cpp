#include "Corvella/postprocess/LanguageWords.h"

#include <QHash>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace corvella::LanguageWords {

namespace {

using L = NormalizationLanguage;

bool meets(const NormalizationLanguages& a, const NormalizationLanguages& b) {
    return std::any_of(a.begin(), a.end(), [&](L l) { return b.contains(l); });
}

// Demonstratives and object pronouns that double as determiners ("that", "her", "das" alone) are
// left out: "what is that question mark" is a question, not a noun.
const QHash<L, QSet<QString>>& determinerTable() {
    static const QHash<L, QSet<QString>> table{
        {L::english,
         {u"the"_s, u"a"_s, u"an"_s, u"my"_s, u"your"_s, u"his"_s, u"its"_s, u"our"_s, u"their"_s, u"every"_s,
          u"each"_s, u"another"_s, u"whose"_s}},
        {L::french,
         {u"le"_s,    u"la"_s,  u"les"_s,   u"un"_s,     u"une"_s,   u"des"_s,     u"du"_s,      u"au"_s,  u"aux"_s,
          u"mon"_s,   u"ma"_s,  u"mes"_s,   u"ton"_s,    u"ta"_s,    u"tes"_s,     u"son"_s,     u"sa"_s,  u"ses"_s,
          u"notre"_s, u"nos"_s, u"votre"_s, u"vos"_s,    u"leur"_s,  u"leurs"_s,   u"chaque"_s,  u"ce"_s,  u"cet"_s,
          u"cette"_s, u"ces"_s, u"quel"_s,  u"quelle"_s, u"quels"_s, u"quelles"_s, u"certain"_s, u"tel"_s, u"aucun"_s}},
        {L::german,
         {u"der"_s,   u"die"_s,    u"das"_s,     u"den"_s,     u"dem"_s,    u"des"_s,    u"ein"_s,    u"eine"_s,
          u"einen"_s, u"einem"_s,  u"einer"_s,   u"eines"_s,   u"kein"_s,   u"keine"_s,  u"keinen"_s, u"keinem"_s,
          u"mein"_s,  u"meine"_s,  u"meinen"_s,  u"meinem"_s,  u"dein"_s,   u"deine"_s,  u"deinen"_s, u"deinem"_s,
          u"unser"_s, u"unsere"_s, u"unseren"_s, u"unserem"_s, u"jeder"_s,  u"jede"_s,   u"jedes"_s,  u"jeden"_s,
          u"jedem"_s, u"dieser"_s, u"diese"_s,   u"dieses"_s,  u"diesen"_s, u"diesem"_s, u"im"_s,     u"am"_s,
          u"vom"_s,   u"zum"_s,    u"zur"_s,     u"beim"_s}},
        {L::spanish, {u"el"_s,      u"la"_s,      u"los"_s,  u"las"_s,  u"un"_s,   u"una"_s, u"del"_s,
                      u"al"_s,      u"mi"_s,      u"mis"_s,  u"tu"_s,   u"tus"_s,  u"su"_s,  u"sus"_s,
                      u"nuestro"_s, u"nuestra"_s, u"cada"_s, u"este"_s, u"esta"_s, u"ese"_s, u"esa"_s}},
        {L::portuguese, {u"o"_s,     u"a"_s,     u"os"_s,    u"as"_s,    u"um"_s,    u"uma"_s,   u"do"_s,   u"da"_s,
                         u"dos"_s,   u"das"_s,   u"no"_s,    u"na"_s,    u"nos"_s,   u"nas"_s,   u"pelo"_s, u"pela"_s,
                         u"num"_s,   u"numa"_s,  u"meu"_s,   u"minha"_s, u"teu"_s,   u"tua"_s,   u"seu"_s,  u"sua"_s,
                         u"nosso"_s, u"nossa"_s, u"este"_s,  u"esta"_s,  u"esse"_s,  u"essa"_s,  u"cada"_s, u"neste"_s,
                         u"nesta"_s, u"nesse"_s, u"nessa"_s, u"deste"_s, u"desta"_s, u"desse"_s, u"dessa"_s}},
    };
    return table;
}

// A number word that is an ordinary word elsewhere: the languages whose number it is, and those
// where it is a plain word.
struct Clash {
    NormalizationLanguages numberIn;
    NormalizationLanguages wordIn;
};

const QHash<QString, Clash>& numberClashes() {
    static const QHash<QString, Clash> table{
        {u"once"_s, {{L::spanish}, {L::english}}},                // "once more"
        {u"seize"_s, {{L::french}, {L::english}}},                // "seize the day"
        {u"cent"_s, {{L::french}, {L::english, L::german}}},      // "not a cent", "fünfzig Cent"
        {u"cents"_s, {{L::french}, {L::english, L::german}}},     // "a few cents"
        {u"elf"_s, {{L::german}, {L::english}}},                  // "the elf"
        {u"null"_s, {{L::german}, {L::english}}},                 // "null and void"
        {u"tres"_s, {{L::spanish, L::portuguese}, {L::french}}},  // "très bien"
        {u"dos"_s, {{L::spanish}, {L::french, L::portuguese}}},   // "le dos", "dos livros"
        {u"um"_s, {{L::portuguese}, {L::german, L::english}}},    // "um drei Uhr", the hesitation
    };
    return table;
}

// Fillers that are words of a language: "um" is a German preposition and the Portuguese article.
const QHash<QString, NormalizationLanguages>& fillerClashes() {
    static const QHash<QString, NormalizationLanguages> table{{u"um"_s, {L::german, L::portuguese}}};
    return table;
}

bool isWordCharacter(QChar c) {
    return c.isLetterOrNumber() || c == u'\'' || c == QChar(0x2019);
}

}  // namespace

const QSet<QString>& determiners(const NormalizationLanguages& languages) {
    static const QHash<int, QSet<QString>> byMask = [] {
        QHash<int, QSet<QString>> out;
        for (int mask = 0; mask < 32; ++mask) {
            QSet<QString> words;
            for (L l : NormalizationLanguageSet::all())
                if (mask & (1 << int(l))) words.unite(determinerTable().value(l));
            out.insert(mask, words);
        }
        return out;
    }();
    int mask = 0;
    for (L l : languages) mask |= 1 << int(l);
    return byMask.find(mask).value();
}

bool isDeterminer(const QString& word, const NormalizationLanguages& languages) {
    return !word.isEmpty() && determiners(languages).contains(word.toLower());
}

bool mayReadAsNumber(const QString& normalizedWord, const NormalizationLanguages& languages,
                     TranscriptLanguage transcript) {
    auto it = numberClashes().constFind(normalizedWord);
    if (it == numberClashes().constEnd() || !meets(it->wordIn, languages)) return true;
    return transcript && it->numberIn.contains(*transcript);
}

bool mayRemoveFiller(const QString& lowerWord, const NormalizationLanguages& languages, TranscriptLanguage transcript) {
    auto it = fillerClashes().constFind(lowerWord);
    if (it == fillerClashes().constEnd() || !meets(*it, languages)) return true;
    return transcript && !it->contains(*transcript);
}

bool capitalisedInSentence(const QString& text, qsizetype position) {
    if (position >= text.size() || !text[position].isUpper()) return false;
    qsizetype i = position;
    while (i > 0 && text[i - 1].isSpace()) --i;
    return i > 0 && !QStringView(u".!?:;\"«„“¿¡(").contains(text[i - 1]);
}

QString wordBefore(const QString& text, qsizetype position) {
    qsizetype i = position;
    while (i > 0 && (text[i - 1] == u' ' || text[i - 1] == u'\t')) --i;
    const qsizetype end = i;
    while (i > 0 && isWordCharacter(text[i - 1])) --i;
    return text.mid(i, end - i);
}

QString wordAfter(const QString& text, qsizetype position) {
    qsizetype i = position;
    while (i < text.size() && (text[i] == u' ' || text[i] == u'\t')) ++i;
    const qsizetype start = i;
    while (i < text.size() && isWordCharacter(text[i])) ++i;
    return text.mid(start, i - start);
}

}  // namespace corvella::LanguageWords
