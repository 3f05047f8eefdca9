#include "TessalineDictation/postprocessing/SentenceContextFitter.h"

#include <algorithm>
#include <string_view>

#include "platform/tagger/Tagger.h"

namespace tessaline::SentenceContextFitter {

namespace {

bool isLineBreak(QChar c) {
    const char16_t u = c.unicode();
    return u == 0x0A || u == 0x0B || u == 0x0C || u == 0x0D || u == 0x85 || u == 0x2028 || u == 0x2029;
}

bool endsMidSentence(const QString& context) {
    for (qsizetype i = context.size() - 1; i >= 0; --i) {
        const QChar c = context[i];
        if (isLineBreak(c)) return false;
        if (c.isSpace()) continue;
        return c != u'.' && c != u'!' && c != u'?';
    }
    return false;
}

QString firstWord(const QString& text) {
    qsizetype end = 0;
    while (end < text.size() && !text[end].isSpace()) ++end;
    return text.left(end);
}

bool startsWithName(const QString& text, const corvella::Tagger& tagger) {
    const corvella::NameType t = tagger.nameType(text, 0);
    return t == corvella::NameType::personalName || t == corvella::NameType::placeName ||
           t == corvella::NameType::organizationName;
}

bool keepsLeadingCase(const QString& text, const corvella::Tagger& tagger) {
    QString word = firstWord(text);
    qsizetype a = 0, b = word.size();
    while (a < b && word[a].isPunct()) ++a;
    while (b > a && word[b - 1].isPunct()) --b;
    word = word.mid(a, b - a);
    if (word.isEmpty()) return true;
    if (word.size() > 1 && std::none_of(word.begin(), word.end(), [](QChar c) { return c.isLower(); })) return true;
    if (word == u"I") return true;
    return startsWithName(text, tagger);
}

// The first character with its case changed; a surrogate pair counts as one character.
QString withFirstCharacter(const QString& text, bool upper) {
    const qsizetype n = text[0].isHighSurrogate() && text.size() > 1 ? 2 : 1;
    const QString first = text.left(n);
    return (upper ? first.toUpper() : first.toLower()) + text.mid(n);
}

QString capitalizingSentenceStart(const QString& text) {
    if (text.isEmpty() || !text[0].isLower()) return text;
    const QString word = firstWord(text);
    if (std::any_of(word.begin(), word.end(), [](QChar c) { return c.isUpper(); })) return text;
    return withFirstCharacter(text, true);
}

struct CodePoint {
    char32_t value;
    qsizetype at;  // where it starts
};

std::optional<CodePoint> firstCodePoint(const QString& s) {
    if (s.isEmpty()) return std::nullopt;
    if (s.size() > 1 && s[0].isHighSurrogate() && s[1].isLowSurrogate())
        return CodePoint{QChar::surrogateToUcs4(s[0], s[1]), 0};
    return CodePoint{s[0].unicode(), 0};
}

// The last code point before `end` that is not a combining mark: a mark belongs to the letter before it.
std::optional<CodePoint> lastBase(const QString& s, qsizetype end) {
    for (qsizetype i = end; i > 0;) {
        char32_t c = s[i - 1].unicode();
        if (s[i - 1].isLowSurrogate() && i > 1 && s[i - 2].isHighSurrogate()) {
            c = QChar::surrogateToUcs4(s[i - 2], s[i - 1]);
            --i;
        }
        --i;
        if (!QChar::isMark(c)) return CodePoint{c, i};
    }
    return std::nullopt;
}

// Scripts written without spaces between words, with the ideographic punctuation and full-width forms.
bool writtenWithoutSpaces(char32_t c) {
    if ((c >= 0x3000 && c <= 0x30FF) || (c >= 0xFF00 && c <= 0xFFEF)) return true;
    switch (QChar::script(c)) {
        case QChar::Script_Han:
        case QChar::Script_Hiragana:
        case QChar::Script_Katakana:
        case QChar::Script_Bopomofo:
        case QChar::Script_Yi:
        case QChar::Script_Thai:
        case QChar::Script_Lao:
        case QChar::Script_Khmer:
        case QChar::Script_Myanmar:
        case QChar::Script_Tibetan:
            return true;
        default:
            return false;
    }
}

bool isWordCharacter(char32_t c) {
    return QChar::isLetterOrNumber(c) && !writtenWithoutSpaces(c);
}

// Marks that open or close alike; which one it is follows from what stands before it.
bool isTwoWayQuote(char32_t c) {
    return c == u'"' || c == u'\'' || c == u'\u00AB' || c == u'\u00BB' || c == u'\u2039' || c == u'\u203A';
}

bool opens(char32_t c) {
    const auto category = QChar::category(c);
    return category == QChar::Punctuation_Open || category == QChar::Punctuation_InitialQuote;
}

// A mark that ends a word or a clause: after it the next word stands apart.
bool closesAt(const QString& s, CodePoint last) {
    const char32_t c = last.value;
    if (writtenWithoutSpaces(c)) return false;
    if (isTwoWayQuote(c)) {
        const auto previous = lastBase(s, last.at);
        return previous && !QChar::isSpace(previous->value) && !opens(previous->value) &&
               !isTwoWayQuote(previous->value);
    }
    const auto category = QChar::category(c);
    if (category == QChar::Punctuation_Close || category == QChar::Punctuation_FinalQuote) return true;
    static constexpr char16_t clauseEnds[] = u".,;:!?%\u2026\u203C\u2047\u2048\u2049";
    return c <= 0xFFFF && std::u16string_view(clauseEnds).find(char16_t(c)) != std::u16string_view::npos;
}

bool endsApart(const QString& s) {
    const auto last = lastBase(s, s.size());
    return last && (isWordCharacter(last->value) || closesAt(s, *last));
}

bool startsWithWord(const QString& s) {
    const auto first = firstCodePoint(s);
    return first && isWordCharacter(first->value);
}

}  // namespace

QString fit(const QString& text, const std::optional<QString>& context, const corvella::Tagger& tagger) {
    if (!context) return text;
    if (!endsMidSentence(*context)) return capitalizingSentenceStart(text);
    const bool keep = keepsLeadingCase(text, tagger);
    QString out = text;
    if (out.endsWith(u'.') && !out.endsWith(u"...")) out.chop(1);
    if (!keep && !out.isEmpty() && out[0].isUpper()) out = withFirstCharacter(out, false);
    return out;
}

QString fitBetween(const QString& text, const std::optional<CaretText>& around, const corvella::Tagger& tagger) {
    if (!around) return text;
    QString out = fit(text, around->before, tagger);
    const bool spaceBefore = endsApart(around->before) && startsWithWord(out);
    const bool spaceAfter = startsWithWord(around->after) && endsApart(out);
    if (spaceBefore) out.prepend(u' ');
    if (spaceAfter) out.append(u' ');
    return out;
}

QString fitBetween(const QString& text, const std::optional<CaretText>& around) {
    return fitBetween(text, around, *corvella::sharedTagger());
}

}  // namespace tessaline::SentenceContextFitter
