#include "Corvella/postprocess/OrdinalNormalizer.h"

#include <algorithm>

#include "Corvella/postprocess/LanguageWords.h"
#include "Corvella/postprocess/SpokenDateNormalizer.h"
#include "Corvella/postprocess/SpokenNumberNormalizer.h"
#include "TessalineDictation/postprocessing/TextHelpers.h"
#include "TessalineUtils/Regex.h"

using namespace Qt::StringLiterals;
using tessaline::Regex;

namespace corvella::OrdinalNormalizer {

namespace {

struct CachedRule {
    std::shared_ptr<const Regex> regex;
    QString replacement;
    NormalizationLanguage language;
    QString key;
    bool ordinaryWord;  // also a plain word of its language: an ordinal only in an ordinal's context
};

// Ordinal words that are everyday words too: "quarto" (room), "segundo" (according to), "sexta"
// (Friday), "achte" (I heed).
const QSet<QString>& ordinaryWords() {
    static const QSet<QString> w{u"quarto"_s,  u"quarta"_s,  u"quinta"_s, u"sexta"_s,
                                 u"segunda"_s, u"segundo"_s, u"achte"_s};
    return w;
}

// Nouns that take an ordinal ("o quarto dia", "die achte Klasse"), folded.
const QSet<QString>& countedNouns() {
    static const QSet<QString> w{
        // Portuguese
        u"dia"_s, u"vez"_s, u"lugar"_s, u"andar"_s, u"ano"_s, u"mes"_s, u"semana"_s, u"capitulo"_s, u"parte"_s,
        u"edicao"_s, u"serie"_s, u"classe"_s, u"fila"_s, u"posicao"_s, u"etapa"_s, u"fase"_s, u"rodada"_s, u"volta"_s,
        u"pagina"_s, u"temporada"_s, u"seculo"_s, u"geracao"_s, u"aula"_s, u"periodo"_s, u"filho"_s, u"filha"_s,
        u"item"_s, u"questao"_s, u"pergunta"_s, u"linha"_s, u"colocado"_s, u"colocada"_s, u"tempo"_s, u"ato"_s,
        u"jogo"_s, u"turno"_s, u"versao"_s,
        // German
        u"tag"_s, u"mal"_s, u"platz"_s, u"stock"_s, u"klasse"_s, u"jahr"_s, u"monat"_s, u"woche"_s, u"kapitel"_s,
        u"teil"_s, u"stelle"_s, u"runde"_s, u"etage"_s, u"auflage"_s, u"jahrhundert"_s, u"reihe"_s, u"stufe"_s,
        u"version"_s, u"sinfonie"_s, u"gang"_s, u"schritt"_s, u"spiel"_s, u"satz"_s, u"kind"_s, u"geburtstag"_s,
        u"ausgabe"_s, u"folge"_s, u"staffel"_s, u"person"_s};
    return w;
}

// Fixed expressions whose ordinal is no rank ("at first", "second to none"); case-insensitive.
const Regex& fixedExpressions() {
    static const Regex& re = Regex::shared(
        u"(?i)\\b(?:at\\s+first|first\\s+of\\s+all|first\\s+and\\s+foremost|first\\s+aid|first\\s+thing|"
        "first\\s+hand|in\\s+the\\s+first\\s+place|second\\s+to\\s+none|on\\s+second\\s+thoughts?|"
        "second\\s+nature|second\\s+hand|premi[eè]re?\\s+ministre|au\\s+premier\\s+abord|en\\s+premier)\\b"_s);
    return re;
}

// An ordinary word is read as an ordinal only in an ordinal's context: a month after it (a date),
// a digit before it, or an article before it and a noun that takes ordinals after it.
bool inOrdinalContext(const QString& text, const Regex::Match& m, const NormalizationLanguages& languages) {
    using SpokenNumberNormalizer::normalizedPhrase;
    QString next = normalizedPhrase(LanguageWords::wordAfter(text, m.end()));
    if (next == u"de") {
        qsizetype at = m.end();
        while (at < text.size() && text[at].isSpace()) ++at;
        next = normalizedPhrase(LanguageWords::wordAfter(text, at + 2));
    }
    if (SpokenDateNormalizer::isMonthKey(next)) return true;
    const QString before = LanguageWords::wordBefore(text, m.start());
    if (!before.isEmpty() && std::all_of(before.begin(), before.end(), [](QChar c) { return c.isDigit(); }))
        return true;
    return LanguageWords::isDeterminer(before, languages) && countedNouns().contains(next);
}

QString englishSuffix(int n) {
    const int h = n % 100;
    if (h >= 11 && h <= 13) return u"th"_s;
    switch (n % 10) {
        case 1:
            return u"st"_s;
        case 2:
            return u"nd"_s;
        case 3:
            return u"rd"_s;
        default:
            return u"th"_s;
    }
}

const QList<CachedRule>& cachedRules() {
    static const QList<CachedRule> rules = [] {
        struct Raw {
            QString phrase;
            QString replacement;
            NormalizationLanguage language;
        };
        const QList<std::pair<QString, int>> english{
            {u"first"_s, 1},        {u"second"_s, 2},      {u"third"_s, 3},       {u"fourth"_s, 4},
            {u"fifth"_s, 5},        {u"sixth"_s, 6},       {u"seventh"_s, 7},     {u"eighth"_s, 8},
            {u"ninth"_s, 9},        {u"tenth"_s, 10},      {u"eleventh"_s, 11},   {u"twelfth"_s, 12},
            {u"thirteenth"_s, 13},  {u"fourteenth"_s, 14}, {u"fifteenth"_s, 15},  {u"sixteenth"_s, 16},
            {u"seventeenth"_s, 17}, {u"eighteenth"_s, 18}, {u"nineteenth"_s, 19}, {u"twentieth"_s, 20},
            {u"thirtieth"_s, 30},   {u"fortieth"_s, 40},   {u"fiftieth"_s, 50},   {u"sixtieth"_s, 60},
            {u"seventieth"_s, 70},  {u"eightieth"_s, 80},  {u"ninetieth"_s, 90},  {u"hundredth"_s, 100},
            {u"thousandth"_s, 1000}};
        const QList<std::pair<QString, int>> tens{{u"twenty"_s, 20}, {u"thirty"_s, 30}, {u"forty"_s, 40},
                                                  {u"fifty"_s, 50},  {u"sixty"_s, 60},  {u"seventy"_s, 70},
                                                  {u"eighty"_s, 80}, {u"ninety"_s, 90}};
        const QList<std::pair<QString, int>> french{
            {u"premier"_s, 1},      {u"premiere"_s, 1},      {u"deuxieme"_s, 2},      {u"troisieme"_s, 3},
            {u"quatrieme"_s, 4},    {u"cinquieme"_s, 5},     {u"sixieme"_s, 6},       {u"septieme"_s, 7},
            {u"huitieme"_s, 8},     {u"neuvieme"_s, 9},      {u"dixieme"_s, 10},      {u"onzieme"_s, 11},
            {u"douzieme"_s, 12},    {u"treizieme"_s, 13},    {u"quatorzieme"_s, 14},  {u"quinzieme"_s, 15},
            {u"seizieme"_s, 16},    {u"dix septieme"_s, 17}, {u"dix huitieme"_s, 18}, {u"dix neuvieme"_s, 19},
            {u"vingtieme"_s, 20},   {u"trentieme"_s, 30},    {u"quarantieme"_s, 40},  {u"cinquantieme"_s, 50},
            {u"soixantieme"_s, 60}, {u"centieme"_s, 100}};
        const QList<std::pair<QString, int>> german{
            {u"erste"_s, 1},    {u"erster"_s, 1},      {u"erstes"_s, 1},      {u"ersten"_s, 1},      {u"zweite"_s, 2},
            {u"zweiter"_s, 2},  {u"zweites"_s, 2},     {u"zweiten"_s, 2},     {u"dritte"_s, 3},      {u"dritter"_s, 3},
            {u"drittes"_s, 3},  {u"dritten"_s, 3},     {u"vierte"_s, 4},      {u"funfte"_s, 5},      {u"sechste"_s, 6},
            {u"siebte"_s, 7},   {u"achte"_s, 8},       {u"neunte"_s, 9},      {u"zehnte"_s, 10},     {u"elfte"_s, 11},
            {u"zwolfte"_s, 12}, {u"dreizehnte"_s, 13}, {u"zwanzigste"_s, 20}, {u"dreissigste"_s, 30}};
        const QList<std::pair<QString, int>> portuguese{{u"primeiro"_s, 1},
                                                        {u"primeira"_s, 1},
                                                        {u"segundo"_s, 2},
                                                        {u"segunda"_s, 2},
                                                        {u"terceiro"_s, 3},
                                                        {u"terceira"_s, 3},
                                                        {u"quarto"_s, 4},
                                                        {u"quarta"_s, 4},
                                                        {u"quinto"_s, 5},
                                                        {u"quinta"_s, 5},
                                                        {u"sexto"_s, 6},
                                                        {u"sexta"_s, 6},
                                                        {u"setimo"_s, 7},
                                                        {u"setima"_s, 7},
                                                        {u"oitavo"_s, 8},
                                                        {u"oitava"_s, 8},
                                                        {u"nono"_s, 9},
                                                        {u"nona"_s, 9},
                                                        {u"decimo"_s, 10},
                                                        {u"decima"_s, 10},
                                                        {u"decimo primeiro"_s, 11},
                                                        {u"decimo primeira"_s, 11},
                                                        {u"decimo segundo"_s, 12},
                                                        {u"decimo segunda"_s, 12},
                                                        {u"vigesimo"_s, 20},
                                                        {u"vigesima"_s, 20},
                                                        {u"trigesimo"_s, 30},
                                                        {u"trigesima"_s, 30},
                                                        {u"centesimo"_s, 100},
                                                        {u"centesima"_s, 100}};

        QList<Raw> raw;
        for (const auto& [t, tv] : tens)
            for (const auto& [o, ov] : english)
                if (ov >= 1 && ov <= 9)
                    raw.append({t + u' ' + o, QString::number(tv + ov) + englishSuffix(tv + ov),
                                NormalizationLanguage::english});
        for (const auto& [w, v] : english)
            raw.append({w, QString::number(v) + englishSuffix(v), NormalizationLanguage::english});
        for (const auto& [w, v] : french)
            raw.append({w, QString::number(v) + (v == 1 ? u"er"_s : u"e"_s), NormalizationLanguage::french});
        for (const auto& [w, v] : german) raw.append({w, QString::number(v) + u'.', NormalizationLanguage::german});
        // The feminine words take the feminine mark: "primeira vez" is "1ª vez".
        for (const auto& [w, v] : portuguese)
            raw.append(
                {w, QString::number(v) + (w.endsWith(u'a') ? u"ª"_s : u"º"_s), NormalizationLanguage::portuguese});
        std::stable_sort(raw.begin(), raw.end(),
                         [](const Raw& a, const Raw& b) { return a.phrase.size() > b.phrase.size(); });

        QList<CachedRule> out;
        for (const Raw& r : raw) {
            QStringList pieces = tessaline::text::splitWords(r.phrase);
            for (QString& p : pieces) p = Regex::escapedPattern(p);
            // A spoken compound may come hyphenated ("twenty-first"), and an ordinal that is only the
            // first half of a hyphenated word ("segunda-feira", "first-class") is not an ordinal.
            // The letter class is outside the case-insensitive mode: closing all letters under case
            // costs about 2 ms per pattern to compile, and letters are already closed under case.
            const QString hyphen = u"[-\\x{2010}\\x{2011}]"_s;
            const QString letter = u"(?-i:\\p{L})"_s;
            QString pattern = u"(?i)(?<!"_s + letter + hyphen + u")\\b"_s +
                              pieces.join(u"(?:\\s+|"_s + hyphen + u")"_s) + u"\\b(?!"_s + hyphen + letter + u")"_s;
            // "second" alone is mostly the unit of time ("wait a second"): only after "the" or a
            // possessive is it the ordinal.
            if (r.phrase == u"second")
                pattern = u"(?i)(?<=\\b(?:the|my|your|his|her|its|our|their)\\s)"_s + pattern.mid(4);
            auto regex = std::make_shared<const Regex>(pattern);
            if (!regex->isValid()) continue;
            out.append({regex, r.replacement, r.language, tessaline::text::literalKey(r.phrase),
                        ordinaryWords().contains(r.phrase)});
        }
        return out;
    }();
    return rules;
}

}  // namespace

QString normalize(const QString& text, const NormalizationLanguages& languages) {
    if (languages.empty()) return text;
    QString out = text;
    const tessaline::text::LiteralPrefilter prefilter(text);
    for (const CachedRule& rule : cachedRules()) {
        if (!languages.contains(rule.language) || !prefilter.mayMatch(out, rule.key)) continue;
        const QString current = out;
        std::optional<QList<Regex::Match>> fixed;
        out = rule.regex->replaced(current, [&](const Regex::Match& m) {
            const QString spoken = m.captured(current);
            if (!fixed) fixed = fixedExpressions().matches(current);
            const bool inFixed = std::any_of(fixed->begin(), fixed->end(), [&](const Regex::Match& f) {
                return f.start() <= m.start() && m.end() <= f.end();
            });
            // A capital inside a sentence makes a noun or a name: "als Erster", "Fifth Avenue".
            if (inFixed || LanguageWords::capitalisedInSentence(current, m.start()) ||
                (rule.ordinaryWord && !inOrdinalContext(current, m, languages)))
                return spoken;
            return rule.replacement;
        });
    }
    return out;
}

}  // namespace corvella::OrdinalNormalizer
