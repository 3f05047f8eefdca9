#include "Corvella/postprocess/JapaneseStages.h"

#include <algorithm>

#include "TessalineDictation/postprocessing/TextHelpers.h"
#include "TessalineUtils/Regex.h"

using namespace Qt::StringLiterals;
using tessaline::Regex;

namespace corvella {

namespace {

bool isJapaneseScalar(char32_t c) {
    return (c >= 0x3040 && c <= 0x30FF) || (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0x3000 && c <= 0x303F);
}

bool isLatinScalar(char32_t c) {
    return (c >= U'0' && c <= U'9') || (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z') ||
           (c >= 0xC0 && c <= 0x24F);
}

// Latin letter or digit ending `text` / starting at `pos`, judged on the whole character.
bool lastCharacterIsLatin(const QString& text) {
    if (text.isEmpty()) return false;
    const QChar last = text.back();
    if (last.isMark() || last.isLowSurrogate()) return false;
    return isLatinScalar(last.unicode());
}

bool characterAtIsLatin(const QString& text, qsizetype pos) {
    if (pos >= text.size()) return false;
    const QChar c = text[pos];
    if (c.isSurrogate()) return false;
    if (pos + 1 < text.size() && text[pos + 1].isMark()) return false;  // base plus combining mark
    return isLatinScalar(c.unicode());
}

class Stage final : public PostProcessingStage {
public:
    enum class Kind { spacing, punctuation, numbers, dates, currency };
    Stage(Kind kind, QString label) : kind_(kind), label_(std::move(label)) {}
    QString label() const override { return label_; }
    bool isEnabled(const VoiceTextProcessingOptions& o) const override {
        switch (kind_) {
            case Kind::spacing:
                return true;
            case Kind::punctuation:
                return o.normalizePunctuation;
            default:
                return o.normalizeSpokenNumbers;
        }
    }
    QString apply(const QString& text, const VoiceTextProcessingOptions&) const override {
        switch (kind_) {
            case Kind::spacing:
                return JapaneseText::applySpacing(text);
            case Kind::punctuation:
                return JapaneseText::applyPunctuation(text);
            case Kind::numbers:
                return JapaneseText::applyNumbers(text);
            case Kind::dates:
                return JapaneseText::applyDates(text);
            case Kind::currency:
                return JapaneseText::applyCurrency(text);
        }
        return text;
    }

private:
    Kind kind_;
    QString label_;
};

const QHash<QChar, int>& kanjiDigits() {
    static const QHash<QChar, int> t{{u'〇', 0}, {u'零', 0}, {u'一', 1}, {u'二', 2}, {u'三', 3}, {u'四', 4},
                                     {u'五', 5}, {u'六', 6}, {u'七', 7}, {u'八', 8}, {u'九', 9}};
    return t;
}
const QHash<QChar, int>& kanjiMultipliers() {
    static const QHash<QChar, int> t{{u'十', 10}, {u'百', 100}, {u'千', 1000}};
    return t;
}
bool isKanjiNumeral(QChar c) {
    return kanjiDigits().contains(c) || kanjiMultipliers().contains(c);
}

constexpr const char16_t* kIdioms[] = {u"一番", u"一度", u"二度", u"一人", u"十人十色", u"三日坊主"};

bool isIdeograph(QChar c) {
    return c.unicode() >= 0x4E00 && c.unicode() <= 0x9FFF;
}

// Counters and units that follow a numeral: a numeral before one of them is a number ("三千五百円").
// A numeral joined to any other ideograph is part of a word (一緒に, 十分, 千葉).
bool isCounter(QChar c) {
    return QStringView(u"年月日円時人個回本枚歳才階件台週秒番度倍万億兆号名冊匹杯歩点位割").contains(c);
}

struct KanaToken {
    QString word;
    qint64 value;
    bool multiplier;
};

const QList<KanaToken>& kanaNumberTokens() {
    static const QList<KanaToken> tokens = [] {
        QList<KanaToken> t{
            {u"いち"_s, 1, false},   {u"いっ"_s, 1, false},    {u"に"_s, 2, false},      {u"さん"_s, 3, false},
            {u"し"_s, 4, false},     {u"よん"_s, 4, false},    {u"ご"_s, 5, false},      {u"ろく"_s, 6, false},
            {u"ろっ"_s, 6, false},   {u"しち"_s, 7, false},    {u"なな"_s, 7, false},    {u"はち"_s, 8, false},
            {u"はっ"_s, 8, false},   {u"きゅう"_s, 9, false},  {u"く"_s, 9, false},      {u"じゅう"_s, 10, true},
            {u"じゅっ"_s, 10, true}, {u"ひゃく"_s, 100, true}, {u"びゃく"_s, 100, true}, {u"ぴゃく"_s, 100, true},
            {u"せん"_s, 1000, true}, {u"ぜん"_s, 1000, true},  {u"まん"_s, 10000, true}};
        std::stable_sort(t.begin(), t.end(),
                         [](const auto& a, const auto& b) { return a.word.size() > b.word.size(); });
        return t;
    }();
    return tokens;
}

const QList<std::pair<QString, int>>& kanaMonths() {
    static const QList<std::pair<QString, int>> t{
        {u"いちがつ"_s, 1},    {u"にがつ"_s, 2},          {u"さんがつ"_s, 3},     {u"しがつ"_s, 4},
        {u"よんがつ"_s, 4},    {u"ごがつ"_s, 5},          {u"ろくがつ"_s, 6},     {u"しちがつ"_s, 7},
        {u"なながつ"_s, 7},    {u"はちがつ"_s, 8},        {u"くがつ"_s, 9},       {u"きゅうがつ"_s, 9},
        {u"じゅうがつ"_s, 10}, {u"じゅういちがつ"_s, 11}, {u"じゅうにがつ"_s, 12}};
    return t;
}

const QList<std::pair<QString, int>>& kanaDays() {
    static const QList<std::pair<QString, int>> t{{u"ついたち"_s, 1},
                                                  {u"ふつか"_s, 2},
                                                  {u"みっか"_s, 3},
                                                  {u"よっか"_s, 4},
                                                  {u"いつか"_s, 5},
                                                  {u"むいか"_s, 6},
                                                  {u"なのか"_s, 7},
                                                  {u"ようか"_s, 8},
                                                  {u"ここのか"_s, 9},
                                                  {u"とおか"_s, 10},
                                                  {u"じゅういちにち"_s, 11},
                                                  {u"じゅうににち"_s, 12},
                                                  {u"じゅうさんにち"_s, 13},
                                                  {u"じゅうよっか"_s, 14},
                                                  {u"じゅうごにち"_s, 15},
                                                  {u"じゅうろくにち"_s, 16},
                                                  {u"じゅうしちにち"_s, 17},
                                                  {u"じゅうななにち"_s, 17},
                                                  {u"じゅうはちにち"_s, 18},
                                                  {u"じゅうくにち"_s, 19},
                                                  {u"はつか"_s, 20},
                                                  {u"にじゅういちにち"_s, 21},
                                                  {u"にじゅうににち"_s, 22},
                                                  {u"にじゅうさんにち"_s, 23},
                                                  {u"にじゅうよっか"_s, 24},
                                                  {u"にじゅうごにち"_s, 25},
                                                  {u"にじゅうろくにち"_s, 26},
                                                  {u"にじゅうしちにち"_s, 27},
                                                  {u"にじゅうななにち"_s, 27},
                                                  {u"にじゅうはちにち"_s, 28},
                                                  {u"にじゅうくにち"_s, 29},
                                                  {u"さんじゅうにち"_s, 30},
                                                  {u"さんじゅういちにち"_s, 31}};
    return t;
}

QString alternation(QList<std::pair<QString, int>> words) {
    std::stable_sort(words.begin(), words.end(),
                     [](const auto& a, const auto& b) { return a.first.size() > b.first.size(); });
    QStringList parts;
    for (const auto& w : words) parts.append(Regex::escapedPattern(w.first));
    return parts.join(u'|');
}

int lookupValue(const QList<std::pair<QString, int>>& table, const QString& word) {
    for (const auto& [w, v] : table)
        if (w == word) return v;
    return -1;
}

QString groupedDecimal(qint64 value) {
    QString digits = QString::number(value < 0 ? -value : value);
    for (qsizetype i = digits.size() - 3; i > 0; i -= 3) digits.insert(i, u',');
    return value < 0 ? u'-' + digits : digits;
}

}  // namespace

bool containsJapanese(const QString& text) {
    bool found = false;
    tessaline::text::forEachScalar(text, [&](char32_t c) { found = found || isJapaneseScalar(c); });
    return found;
}

bool isLatinWordCharacter(QStringView character) {
    if (character.size() != 1 || character[0].isSurrogate()) return false;
    return isLatinScalar(character[0].unicode());
}

PostProcessingStages japanesePostProcessingStages() {
    return {std::make_shared<Stage>(Stage::Kind::spacing, u"JapaneseSpacing"_s),
            std::make_shared<Stage>(Stage::Kind::punctuation, u"JapanesePunctuation"_s),
            std::make_shared<Stage>(Stage::Kind::numbers, u"JapaneseNumbers"_s),
            std::make_shared<Stage>(Stage::Kind::dates, u"JapaneseDates"_s),
            std::make_shared<Stage>(Stage::Kind::currency, u"JapaneseCurrency"_s)};
}

namespace JapaneseText {

QString applySpacing(const QString& text) {
    if (!containsJapanese(text)) return text;
    QString out;
    out.reserve(text.size());
    qsizetype i = 0;
    while (i < text.size()) {
        if (text[i] != u' ') {
            out.append(text[i++]);
            continue;
        }
        qsizetype j = i;
        while (j < text.size() && text[j] == u' ') ++j;
        if (!out.isEmpty() && j < text.size() && lastCharacterIsLatin(out) && characterAtIsLatin(text, j))
            out.append(u' ');
        i = j;
    }
    return out;
}

QString applyPunctuation(const QString& text) {
    if (!containsJapanese(text)) return text;
    QString out = text;
    const std::pair<QString, QString> words[] = {
        {u"かいぎょう"_s, u"\n"_s}, {u"まる"_s, u"。"_s}, {u"てん"_s, u"、"_s}};
    // Right after a kanji the kana are a word's ending, not a spoken mark: 始まる, 集まる.
    for (const auto& [word, replacement] : words) {
        const QString w = u"(?<![\\x{4E00}-\\x{9FFF}])"_s + Regex::escapedPattern(word);
        out = Regex::shared(w + u"(?=\\n?$)"_s).replacedLiteral(out, replacement);
        out = Regex::shared(w + u"(?=[\\s。、])"_s).replacedLiteral(out, replacement);
    }
    // A mark between two digits is a decimal point or a digit group, not sentence punctuation ("3.5").
    static const Regex& marks = Regex::shared(u"(?<![0-9])[.,?!]|[.,?!](?![0-9])|[?!]"_s);
    return marks.replaced(out, [&](const Regex::Match& m) {
        switch (out[m.start()].unicode()) {
            case u'.':
                return u"。"_s;
            case u',':
                return u"、"_s;
            case u'?':
                return u"？"_s;
            default:
                return u"！"_s;
        }
    });
}

std::optional<qint64> parseKanjiNumeral(const QString& text) {
    if (text.isEmpty()) return std::nullopt;
    const bool allDigits = std::all_of(text.begin(), text.end(), [](QChar c) { return kanjiDigits().contains(c); });
    if (allDigits) {
        qint64 v = 0;
        for (QChar c : text) {
            if (__builtin_mul_overflow(v, qint64(10), &v) || __builtin_add_overflow(v, qint64(kanjiDigits()[c]), &v))
                return std::nullopt;
        }
        return v;
    }
    qint64 total = 0;
    qint64 pending = 0;
    for (QChar c : text) {
        if (auto d = kanjiDigits().constFind(c); d != kanjiDigits().constEnd()) {
            pending = d.value();
        } else if (auto m = kanjiMultipliers().constFind(c); m != kanjiMultipliers().constEnd()) {
            total += (pending <= 1 ? 1 : pending) * m.value();
            pending = 0;
        } else {
            return std::nullopt;
        }
    }
    return total + pending;
}

QString convertKanjiNumerals(const QString& text) {
    QString out;
    out.reserve(text.size());
    qsizetype i = 0;
    while (i < text.size()) {
        if (!isKanjiNumeral(text[i])) {
            out.append(text[i++]);
            continue;
        }
        const qsizetype start = i;
        while (i < text.size() && isKanjiNumeral(text[i])) ++i;
        const QString run = text.mid(start, i - start);
        // Before a counter a numeral counts, whatever precedes it (午前十一時, 三月十五日); a few
        // counted words are idioms all the same (一番, 一度, 三日坊主).
        const bool counted = i < text.size() && isCounter(text[i]);
        const bool joinedBefore = !counted && start > 0 && isIdeograph(text[start - 1]);
        const bool idiom = std::any_of(std::begin(kIdioms), std::end(kIdioms),
                                       [&](const char16_t* w) { return QStringView(text).mid(start).startsWith(w); });
        const bool joinedAfter = (i < text.size() && isIdeograph(text[i]) && !counted) || idiom;
        const auto value = (joinedBefore || joinedAfter) ? std::nullopt : parseKanjiNumeral(run);
        out.append(value ? QString::number(*value) : run);
    }
    return out;
}

QString applyNumbers(const QString& text) {
    if (!containsJapanese(text)) return text;
    QString out = text;
    for (QChar& c : out)
        if (c.unicode() >= 0xFF10 && c.unicode() <= 0xFF19) c = QChar(u'0' + (c.unicode() - 0xFF10));
    return convertKanjiNumerals(out);
}

std::optional<qint64> parseKanaNumber(const QString& text, bool requiringMultiplier) {
    if (text.isEmpty()) return std::nullopt;
    qint64 total = 0, section = 0, pending = 0;
    bool sawMultiplier = false;
    qsizetype pos = 0;
    while (pos < text.size()) {
        const KanaToken* hit = nullptr;
        for (const KanaToken& t : kanaNumberTokens())
            if (QStringView(text).mid(pos).startsWith(t.word)) {
                hit = &t;
                break;
            }
        if (!hit) return std::nullopt;
        pos += hit->word.size();
        if (!hit->multiplier) {
            pending = hit->value;
        } else if (hit->value == 10000) {
            sawMultiplier = true;
            const qint64 s = section + pending;
            total += (s <= 1 ? 1 : s) * 10000;
            section = pending = 0;
        } else {
            sawMultiplier = true;
            section += (pending <= 1 ? 1 : pending) * hit->value;
            pending = 0;
        }
    }
    if (requiringMultiplier && !sawMultiplier) return std::nullopt;
    return total + section + pending;
}

QString applyDates(const QString& text) {
    if (!containsJapanese(text)) return text;
    static const Regex& pattern =
        Regex::shared(u"("_s + alternation(kanaMonths()) + u")("_s + alternation(kanaDays()) + u")?"_s);
    if (!pattern.isValid()) return text;
    const QList<Regex::Match> found = pattern.matches(text);
    QString out = text;
    for (auto it = found.crbegin(); it != found.crend(); ++it) {
        const int month = lookupValue(kanaMonths(), it->captured(text, 1));
        if (month < 0) continue;
        QString written = QString::number(month) + u"月"_s;
        if (it->matched(2)) {
            const int day = lookupValue(kanaDays(), it->captured(text, 2));
            if (day > 0) written += QString::number(day) + u"日"_s;
        }
        out.replace(it->start(), it->length(), written);
    }
    return out;
}

QString applyCurrency(const QString& text) {
    if (!containsJapanese(text)) return text;
    static const Regex& pattern = Regex::shared(u"(?:([0-9][0-9,]*)|([ぁ-ゟ]+?))(?:えん|円)"_s);
    if (!pattern.isValid()) return text;
    const QList<Regex::Match> found = pattern.matches(text);
    QString out = text;
    for (auto it = found.crbegin(); it != found.crend(); ++it) {
        std::optional<qint64> value;
        if (it->matched(1)) {
            bool ok = false;
            const qint64 v = it->captured(text, 1).remove(u',').toLongLong(&ok);
            if (ok) value = v;
        } else {
            value = parseKanaNumber(it->captured(text, 2), true);
        }
        if (!value) continue;
        out.replace(it->start(), it->length(), groupedDecimal(*value) + u"円"_s);
    }
    return out;
}

}  // namespace JapaneseText

}  // namespace corvella
