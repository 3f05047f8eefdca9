#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QTextBoundaryFinder>
#include <algorithm>
#include <utility>

#include <unicode/uchar.h>

// Character tests and splits shared by correction detection and evidence. "Character" means a
// grapheme cluster, tested by its first scalar.
namespace tessaline::correctiontext {

inline QList<char32_t> scalars(const QString& s) {
    QList<char32_t> out;
    out.reserve(s.size());
    for (qsizetype i = 0; i < s.size(); ++i) {
        if (s[i].isHighSurrogate() && i + 1 < s.size() && s[i + 1].isLowSurrogate()) {
            out.append(QChar::surrogateToUcs4(s[i], s[i + 1]));
            ++i;
        } else {
            out.append(s[i].unicode());
        }
    }
    return out;
}

inline char32_t firstScalar(const QString& s) {
    if (s.isEmpty()) return 0;
    if (s[0].isHighSurrogate() && s.size() > 1 && s[1].isLowSurrogate()) return QChar::surrogateToUcs4(s[0], s[1]);
    return s[0].unicode();
}

inline bool isLetter(char32_t c) {
    return u_hasBinaryProperty(UChar32(c), UCHAR_ALPHABETIC);
}
inline bool isNumber(char32_t c) {
    return u_getIntPropertyValue(UChar32(c), UCHAR_NUMERIC_TYPE) != U_NT_NONE;
}
inline bool isLetterOrNumber(char32_t c) {
    return isLetter(c) || isNumber(c);
}
inline bool isWhiteSpace(char32_t c) {
    return u_hasBinaryProperty(UChar32(c), UCHAR_WHITE_SPACE);
}
inline bool isPunctuation(char32_t c) {
    const auto cat = QChar::category(c);
    return cat >= QChar::Punctuation_Connector && cat <= QChar::Punctuation_Other;
}

inline QStringList graphemes(const QString& s) {
    QStringList out;
    if (s.isEmpty()) return out;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, s);
    qsizetype start = 0;
    while (finder.toNextBoundary() != -1) {
        const qsizetype end = finder.position();
        out.append(s.mid(start, end - start));
        start = end;
    }
    return out;
}

// Pieces between white space, nothing trimmed.
inline QStringList plainWords(const QString& text) {
    QStringList out;
    QString piece;
    const QList<char32_t> s = scalars(text);
    for (char32_t c : s) {
        if (isWhiteSpace(c)) {
            if (!piece.isEmpty()) out.append(piece);
            piece.clear();
        } else {
            piece.append(QString::fromUcs4(&c, 1));
        }
    }
    if (!piece.isEmpty()) out.append(piece);
    return out;
}

// The [begin, end) range left after dropping scalars that match `trim` from both ends.
template <typename Pred>
inline std::pair<qsizetype, qsizetype> trimmedRange(const QList<char32_t>& s, Pred trim) {
    qsizetype a = 0, b = s.size();
    while (a < b && trim(s[a])) ++a;
    while (b > a && trim(s[b - 1])) --b;
    return {a, b};
}

// Whether `needle` (not empty) equals some contiguous run of `haystack`.
inline bool containsRun(const QStringList& haystack, const QStringList& needle) {
    if (needle.isEmpty() || needle.size() > haystack.size()) return false;
    for (qsizetype i = 0; i + needle.size() <= haystack.size(); ++i)
        if (std::equal(needle.begin(), needle.end(), haystack.begin() + i)) return true;
    return false;
}

}  // namespace tessaline::correctiontext
