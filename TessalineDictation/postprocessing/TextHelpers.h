#pragma once

#include <QString>
#include <QStringList>

#include "TessalineUtils/Regex.h"

namespace tessaline::text {

// Pieces separated by runs of white space (line breaks included), no empty pieces.
inline QStringList splitWords(QStringView text) {
    QStringList out;
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n) {
        while (i < n && text[i].isSpace()) ++i;
        const qsizetype start = i;
        while (i < n && !text[i].isSpace()) ++i;
        if (i > start) out.append(text.mid(start, i - start).toString());
    }
    return out;
}

// A phrase as a pattern: each word literal, words joined by "\s+" so any run of white space matches.
inline QString wordsPattern(const QString& phrase) {
    QStringList words = splitWords(phrase);
    for (QString& w : words) w = Regex::escapedPattern(w);
    return words.join(QStringLiteral("\\s+"));
}

// A phrase matched as whole words in any letter case; empty when the phrase has no word.
inline QString wholeWordsPattern(const QString& phrase) {
    const QString joined = wordsPattern(phrase);
    return joined.isEmpty() ? QString() : QStringLiteral("(?i)\\b") + joined + QStringLiteral("\\b");
}

// Calls `fn(codePoint)` for every Unicode scalar of the text (unpaired surrogates as they stand).
template <typename Fn>
inline void forEachScalar(QStringView text, Fn&& fn) {
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            fn(char32_t(QChar::surrogateToUcs4(c, text[i + 1])));
            ++i;
        } else {
            fn(char32_t(c.unicode()));
        }
    }
}

// Comparison form ignoring letter case and diacritics: lower case, decomposed, marks dropped.
inline QString folded(const QString& s) {
    const QString decomposed = s.toLower().normalized(QString::NormalizationForm_D);
    QString out;
    out.reserve(decomposed.size());
    for (QChar c : decomposed)
        if (c.category() != QChar::Mark_NonSpacing) out.append(c);
    return out;
}

// The word a literal phrase pattern cannot match without: its longest word, lower case. Empty (no
// filtering) when that word is not plain ASCII, where a folded search could differ from the pattern's.
inline QString literalKey(const QString& phrase) {
    QString key;
    for (const QString& w : splitWords(phrase))
        if (w.size() > key.size()) key = w;
    for (QChar c : key)
        if (c.unicode() >= 0x80) return QString();
    return key.toLower();
}

// Skips case-insensitive patterns whose literal key word is absent, without changing any result.
// Built once per stage call from the stage's input: the replacements the stages make never add the
// characters that make the plain search unsafe.
class LiteralPrefilter {
public:
    explicit LiteralPrefilter(QStringView text) {
        for (QChar c : text)
            if (foldsIntoAscii(c)) {
                exact_ = false;
                break;
            }
    }

    // False only when `text` holds no letter-case variant of `key` (from literalKey()).
    bool mayMatch(QStringView text, QStringView key) const {
        return !exact_ || key.isEmpty() || text.contains(key, Qt::CaseInsensitive);
    }

private:
    // Non-ASCII characters whose full case folding holds an ASCII letter ("ß" → "ss", "ﬁ" → "fi",
    // Kelvin sign → "k"): a case-insensitive pattern matches them where a plain search would not.
    static bool foldsIntoAscii(QChar c) {
        const char16_t u = c.unicode();
        return u == 0x00DF || u == 0x0130 || u == 0x0149 || u == 0x017F || u == 0x01F0 ||
               (u >= 0x1E96 && u <= 0x1E9A) || u == 0x1E9E || u == 0x212A || (u >= 0xFB00 && u <= 0xFB06);
    }

    bool exact_ = true;
};

// Trims white space other than line breaks (spaces and tabs) from both ends.
inline QString trimmedSpaces(QStringView s) {
    auto blank = [](QChar c) {
        return c == u'\t' || (c.isSpace() && c != u'\n' && c != u'\r' && c != QChar(0x0B) && c != QChar(0x0C) &&
                              c != QChar(0x85) && c != QChar(0x2028) && c != QChar(0x2029));
    };
    qsizetype a = 0, b = s.size();
    while (a < b && blank(s[a])) ++a;
    while (b > a && blank(s[b - 1])) --b;
    return s.mid(a, b - a).toString();
}

}  // namespace tessaline::text
