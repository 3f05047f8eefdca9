#include "Corvella/postprocess/SpokenDateNormalizer.h"

#include <algorithm>

#include "Corvella/postprocess/SpokenNumberNormalizer.h"
#include "TessalineDictation/postprocessing/TextHelpers.h"
#include "TessalineUtils/Regex.h"

using namespace Qt::StringLiterals;
using corvella::SpokenNumberNormalizer::normalizedPhrase;
using corvella::SpokenNumberNormalizer::parseNumber;
using tessaline::Regex;

namespace corvella::SpokenDateNormalizer {

namespace {

using L = NormalizationLanguage;

struct Month {
    QString display;
    NormalizationLanguages languages;
};

const QHash<QString, Month>& monthTable() {
    static const QHash<QString, Month> table = [] {
        QHash<QString, Month> t;
        auto add = [&](const QString& key, const QString& display, L language) {
            auto it = t.find(key);
            if (it == t.end())
                t.insert(key, {display, {language}});
            else
                it->languages.insert(language);  // a shared key keeps the first display
        };
        const QList<QStringList> rows{
            {u"january"_s, u"January"_s, u"janvier"_s, u"janvier"_s, u"januar"_s, u"Januar"_s, u"enero"_s, u"enero"_s,
             u"janeiro"_s, u"janeiro"_s},
            {u"february"_s, u"February"_s, u"fevrier"_s, u"février"_s, u"februar"_s, u"Februar"_s, u"febrero"_s,
             u"febrero"_s, u"fevereiro"_s, u"fevereiro"_s},
            {u"march"_s, u"March"_s, u"mars"_s, u"mars"_s, u"marz"_s, u"März"_s, u"marzo"_s, u"marzo"_s, u"marco"_s,
             u"março"_s},
            {u"april"_s, u"April"_s, u"avril"_s, u"avril"_s, u"april"_s, u"April"_s, u"abril"_s, u"abril"_s, u"abril"_s,
             u"abril"_s},
            {u"may"_s, u"May"_s, u"mai"_s, u"mai"_s, u"mai"_s, u"mai"_s, u"mayo"_s, u"mayo"_s, u"maio"_s, u"maio"_s},
            {u"june"_s, u"June"_s, u"juin"_s, u"juin"_s, u"juni"_s, u"Juni"_s, u"junio"_s, u"junio"_s, u"junho"_s,
             u"junho"_s},
            {u"july"_s, u"July"_s, u"juillet"_s, u"juillet"_s, u"juli"_s, u"Juli"_s, u"julio"_s, u"julio"_s, u"julho"_s,
             u"julho"_s},
            {u"august"_s, u"August"_s, u"aout"_s, u"août"_s, u"august"_s, u"August"_s, u"agosto"_s, u"agosto"_s,
             u"agosto"_s, u"agosto"_s},
            {u"september"_s, u"September"_s, u"septembre"_s, u"septembre"_s, u"september"_s, u"September"_s,
             u"septiembre"_s, u"septiembre"_s, u"setembro"_s, u"setembro"_s},
            {u"october"_s, u"October"_s, u"octobre"_s, u"octobre"_s, u"oktober"_s, u"Oktober"_s, u"octubre"_s,
             u"octubre"_s, u"outubro"_s, u"outubro"_s},
            {u"november"_s, u"November"_s, u"novembre"_s, u"novembre"_s, u"november"_s, u"November"_s, u"noviembre"_s,
             u"noviembre"_s, u"novembro"_s, u"novembro"_s},
            {u"december"_s, u"December"_s, u"decembre"_s, u"décembre"_s, u"dezember"_s, u"Dezember"_s, u"diciembre"_s,
             u"diciembre"_s, u"dezembro"_s, u"dezembro"_s},
        };
        const L order[] = {L::english, L::french, L::german, L::spanish, L::portuguese};
        for (const QStringList& row : rows)
            for (int i = 0; i < 5; ++i) add(row[2 * i], row[2 * i + 1], order[i]);
        return t;
    }();
    return table;
}

const QHash<QString, int>& ordinalDayWords() {
    static const QHash<QString, int> words{
        {u"first"_s, 1},         {u"second"_s, 2},         {u"third"_s, 3},           {u"fourth"_s, 4},
        {u"fifth"_s, 5},         {u"sixth"_s, 6},          {u"seventh"_s, 7},         {u"eighth"_s, 8},
        {u"ninth"_s, 9},         {u"tenth"_s, 10},         {u"eleventh"_s, 11},       {u"twelfth"_s, 12},
        {u"thirteenth"_s, 13},   {u"fourteenth"_s, 14},    {u"fifteenth"_s, 15},      {u"sixteenth"_s, 16},
        {u"seventeenth"_s, 17},  {u"eighteenth"_s, 18},    {u"nineteenth"_s, 19},     {u"twentieth"_s, 20},
        {u"twenty first"_s, 21}, {u"twenty second"_s, 22}, {u"twenty third"_s, 23},   {u"twenty fourth"_s, 24},
        {u"twenty fifth"_s, 25}, {u"twenty sixth"_s, 26},  {u"twenty seventh"_s, 27}, {u"twenty eighth"_s, 28},
        {u"twenty ninth"_s, 29}, {u"thirtieth"_s, 30},     {u"thirty first"_s, 31}};
    return words;
}

const Regex& monthPattern() {
    static const Regex& re = []() -> const Regex& {
        QStringList keys = monthTable().keys();
        std::sort(keys.begin(), keys.end(), [](const QString& a, const QString& b) {
            return a.size() != b.size() ? a.size() > b.size() : a < b;
        });
        for (QString& k : keys) k = Regex::escapedPattern(k);
        return Regex::shared(u"(?i)\\b("_s + keys.join(u'|') + u")\\b((?:\\s+\\b[a-zA-ZÀ-ÿ0-9]+\\b){1,8})"_s);
    }();
    return re;
}

// A word joined by a hyphen to the last word read ("vingt-quatre", "twenty-one") belongs to it: the
// words do not end there, so they are no date of their own.
bool continuesWithHyphen(const QString& text, qsizetype end) {
    return end + 1 < text.size() && QStringView(u"-\u2010\u2011").contains(text[end]) && text[end + 1].isLetter();
}

// "may" is a month before a spoken number only where a date can stand: "this may one day work".
bool mayIsMonth(const QString& text, qsizetype monthStart, bool dayIsCardinalWord, bool hasYear) {
    static const QSet<QString> before{u"on"_s,    u"in"_s,   u"by"_s, u"until"_s,  u"till"_s,
                                      u"since"_s, u"from"_s, u"of"_s, u"before"_s, u"after"_s};
    if (!dayIsCardinalWord || hasYear) return true;
    qsizetype i = monthStart;
    while (i > 0 && (text[i - 1] == u' ' || text[i - 1] == u'\t')) --i;
    const qsizetype end = i;
    while (i > 0 && text[i - 1].isLetter()) --i;
    return before.contains(text.mid(i, end - i).toLower());
}

std::optional<std::pair<qint64, int>> parseDay(const QStringList& words, const NormalizationLanguages& languages) {
    if (words.size() >= 2) {
        auto it = ordinalDayWords().constFind(words[0] + u' ' + words[1]);
        if (it != ordinalDayWords().constEnd()) return std::pair{qint64(it.value()), 2};
    }
    if (auto it = ordinalDayWords().constFind(words[0]); it != ordinalDayWords().constEnd())
        return std::pair{qint64(it.value()), 1};
    if (auto v = corvella::SpokenNumberNormalizer::parseDecimalInteger(words[0])) return std::pair{*v, 1};
    // "twenty one" is one day, 21: two spoken words are read together before the first alone.
    if (words.size() >= 2) {
        const auto two = parseNumber(normalizedPhrase(words[0] + u' ' + words[1]), languages);
        if (two && *two >= 1 && *two <= 31) return std::pair{*two, 2};
    }
    const auto v = parseNumber(normalizedPhrase(words[0]), languages);
    if (v && *v >= 1 && *v <= 31) return std::pair{*v, 1};
    return std::nullopt;
}

std::optional<std::pair<qint64, int>> parseYear(const QStringList& words, const NormalizationLanguages& languages) {
    if (words.isEmpty()) return std::nullopt;
    if (auto v = corvella::SpokenNumberNormalizer::parseDecimalInteger(words[0]); v && *v >= 1900 && *v <= 2100)
        return std::pair{*v, 1};
    // A year spoken in two halves ("twenty twenty", "nineteen ninety nine").
    if (words.size() >= 2) {
        const auto century = parseNumber(normalizedPhrase(words[0]), languages);
        if (century && (*century == 19 || *century == 20)) {
            for (int n = std::min<int>(words.size() - 1, 2); n >= 1; --n) {
                const auto rest = parseNumber(normalizedPhrase(words.mid(1, n).join(u' ')), languages);
                if (rest && *rest >= 10 && *rest <= 99) return std::pair{*century * 100 + *rest, n + 1};
            }
        }
    }
    for (int n = std::min<int>(words.size(), 4); n >= 1; --n) {
        const auto v = parseNumber(normalizedPhrase(words.mid(0, n).join(u' ')), languages);
        if (v && *v >= 1900 && *v <= 2100) return std::pair{*v, n};
    }
    return std::nullopt;
}

}  // namespace

bool isMonthKey(const QString& normalized) {
    return monthTable().contains(normalized);
}

QString normalize(const QString& text, const NormalizationLanguages& languages) {
    const Regex& pattern = monthPattern();
    struct Replacement {
        qsizetype start;
        qsizetype end;
        QString written;
    };
    QList<Replacement> replacements;
    qsizetype from = 0;
    // Left to right, each search starting after the words a date used, so that a month inside the
    // words after another month ("june 31 and july 2") is read as a date of its own.
    while (auto found = pattern.firstMatch(text, from)) {
        const Regex::Match& m = *found;
        from = m.end(1);
        if (!m.matched(2)) continue;
        auto month = monthTable().constFind(normalizedPhrase(m.captured(text, 1)));
        if (month == monthTable().constEnd()) continue;
        if (std::none_of(month->languages.begin(), month->languages.end(), [&](L l) { return languages.contains(l); }))
            continue;
        const QString captured = m.captured(text, 2);
        const QString group = tessaline::text::trimmedSpaces(captured);
        QStringList words = group.split(u' ', Qt::SkipEmptyParts);
        for (QString& w : words) w = w.toLower();
        const bool hasThe = !words.isEmpty() && words.first() == u"the";
        const QStringList dayWords = hasThe ? words.mid(1) : words;
        if (dayWords.isEmpty()) continue;
        const auto day = parseDay(dayWords, languages);
        const bool validDay = day && day->first >= 1 && day->first <= 31;
        // "in March twenty twenty four": a month and a year, no day. The month stays as spoken.
        if (const auto onlyYear = hasThe ? std::nullopt : parseYear(dayWords, languages);
            onlyYear && (onlyYear->second >= 2 || !validDay)) {
            const QString spoken = words.mid(0, onlyYear->second).join(u' ');
            const qsizetype at = group.indexOf(spoken, 0, Qt::CaseInsensitive);
            if (at < 0) continue;
            const qsizetype end = m.start(2) + captured.indexOf(group) + at + spoken.size();
            if (continuesWithHyphen(text, end)) continue;
            replacements.append({m.start(1), end, m.captured(text, 1) + u' ' + QString::number(onlyYear->first)});
            from = end;
            continue;
        }
        if (!validDay) continue;
        const auto year = parseYear(dayWords.mid(day->second), languages);
        const bool cardinalWord =
            !hasThe && !ordinalDayWords().contains(dayWords.first()) && !dayWords.first().front().isDigit();
        if (month.key() == u"may" && !mayIsMonth(text, m.start(1), cardinalWord, year.has_value())) continue;
        const int used = (hasThe ? 1 : 0) + day->second + (year ? year->second : 0);
        const QString spoken = words.mid(0, used).join(u' ');
        const qsizetype at = group.indexOf(spoken, 0, Qt::CaseInsensitive);
        if (at < 0) continue;
        QString written = month->display + u' ' + QString::number(day->first);
        if (year) written += u", "_s + QString::number(year->first);
        const qsizetype groupStart = m.start(2) + captured.indexOf(group);
        const qsizetype end = groupStart + at + spoken.size();
        if (continuesWithHyphen(text, end)) continue;
        replacements.append({m.start(1), end, written});
        from = end;
    }
    QString out = text;
    for (auto it = replacements.crbegin(); it != replacements.crend(); ++it)
        out.replace(it->start, it->end - it->start, it->written);
    return out;
}

}  // namespace corvella::SpokenDateNormalizer
