#include "TessalineDictation/postprocessing/SentenceContextFitter.h"

#include <algorithm>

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

QString fit(const QString& text, const std::optional<QString>& context) {
    return fit(text, context, *corvella::sharedTagger());
}

}  // namespace tessaline::SentenceContextFitter
