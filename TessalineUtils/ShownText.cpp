#include "TessalineUtils/ShownText.h"

#include <QTextBoundaryFinder>

#include <algorithm>

namespace tessaline {

namespace {

// Code points that may extend the character before them: marks, joiners and tags, emoji modifiers,
// conjoining Hangul jamo. Generous on purpose: it only decides whether the exact look is needed.
bool mayExtend(char32_t c) {
    if (c < 0x300) return false;
    if ((c >= 0x1100 && c <= 0x11FF) || (c >= 0xA960 && c <= 0xA97F) || (c >= 0xD7B0 && c <= 0xD7FF) ||
        (c >= 0x1F3FB && c <= 0x1F3FF))
        return true;
    switch (QChar::category(c)) {
        case QChar::Mark_NonSpacing:
        case QChar::Mark_SpacingCombining:
        case QChar::Mark_Enclosing:
        case QChar::Other_Format:
            return true;
        default:
            return false;
    }
}

// The longest run of such code points: no character can hold more marks than that.
qsizetype longestRun(const QString& text) {
    qsizetype longest = 0, run = 0;
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        char32_t c = text.at(i).unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < size && text.at(i + 1).isLowSurrogate()) {
            c = QChar::surrogateToUcs4(text.at(i).unicode(), text.at(i + 1).unicode());
            ++i;
        }
        run = mayExtend(c) ? run + 1 : 0;
        longest = std::max(longest, run);
    }
    return longest;
}

// The end of the first `count` code points of text[from, to).
qsizetype afterCodePoints(const QString& text, qsizetype from, qsizetype to, qsizetype count) {
    qsizetype i = from;
    for (; i < to && count > 0; --count) {
        if (text.at(i).isHighSurrogate() && i + 1 < to && text.at(i + 1).isLowSurrogate()) ++i;
        ++i;
    }
    return i;
}

}  // namespace

bool needsShownCut(const QString& text) {
    return shownText(text).size() != text.size();
}

QString shownText(const QString& text) {
    if (longestRun(text) <= shownMarksLimit) return text;
    QString out;
    out.reserve(text.size());
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype start = 0;
    for (qsizetype end = finder.toNextBoundary(); end != -1; end = finder.toNextBoundary()) {
        // The base and its first marks.
        out += QStringView(text).sliced(start, afterCodePoints(text, start, end, shownMarksLimit + 1) - start);
        start = end;
    }
    return out;
}

qsizetype shownHeadLength(QStringView text, qsizetype maxLength) {
    if (text.size() <= maxLength) return text.size();
    qsizetype end = std::max<qsizetype>(maxLength, 1);
    if (text.at(end - 1).isHighSurrogate() && text.at(end).isLowSurrogate()) --end;
    // A boundary depends on what comes before it and on the code point after it: the head and that code
    // point tell the boundaries up to `end` as the whole text would.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text.data(), std::min(text.size(), end + 2));
    finder.setPosition(end);
    if (!finder.isAtBoundary())
        if (const qsizetype before = finder.toPreviousBoundary(); before > 0) end = before;
    return end;
}

QString shownText(const QString& text, qsizetype maxLength) {
    const QString shown = shownText(text);
    if (shown.size() <= maxLength) return shown;
    return shown.first(shownHeadLength(shown, maxLength)) + u'\u2026';
}

}  // namespace tessaline
