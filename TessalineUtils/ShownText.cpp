#include "TessalineUtils/ShownText.h"

#include <QTextBoundaryFinder>

#include <algorithm>
#include <utility>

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

thread_local qsizetype scanned = 0;

// The code point starting at `i` and the index after it.
std::pair<char32_t, qsizetype> codePointAt(QStringView text, qsizetype i) {
    const char16_t c = text.at(i).unicode();
    if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
        return {QChar::surrogateToUcs4(c, text.at(i + 1).unicode()), i + 2};
    return {c, i + 1};
}

// The code point ending at `i` and the index it starts at.
std::pair<char32_t, qsizetype> codePointBefore(QStringView text, qsizetype i) {
    const char16_t c = text.at(i - 1).unicode();
    if (QChar::isLowSurrogate(c) && i >= 2 && text.at(i - 2).isHighSurrogate())
        return {QChar::surrogateToUcs4(text.at(i - 2).unicode(), c), i - 2};
    return {c, i - 1};
}

// The longest run of such code points: no character can hold more marks than that.
qsizetype longestRun(QStringView text) {
    scanned += text.size();
    qsizetype longest = 0, run = 0;
    for (qsizetype i = 0; i < text.size();) {
        const auto [c, next] = codePointAt(text, i);
        run = mayExtend(c) ? run + 1 : 0;
        longest = std::max(longest, run);
        i = next;
    }
    return longest;
}

// The longest run of such code points that has some of text[from, to): the runs running into that part
// from either side count whole.
qsizetype longestRunAround(QStringView text, qsizetype from, qsizetype to) {
    // A pair of surrogates across either end counts inside.
    if (from > 0 && from < text.size() && text.at(from).isLowSurrogate() && text.at(from - 1).isHighSurrogate())
        --from;
    if (to > 0 && to < text.size() && text.at(to).isLowSurrogate() && text.at(to - 1).isHighSurrogate()) ++to;
    while (from > 0) {
        const auto [c, start] = codePointBefore(text, from);
        if (!mayExtend(c)) break;
        from = start;
    }
    while (to < text.size()) {
        const auto [c, next] = codePointAt(text, to);
        if (!mayExtend(c)) break;
        to = next;
    }
    return longestRun(text.sliced(from, to - from));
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

qsizetype shownTextScanned() {
    return scanned;
}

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

bool ShownTextKeeper::holds(const QString& text) const {
    return of_.isSharedWith(text) && of_.constData() == text.constData() && of_.size() == text.size();
}

const QString& ShownTextKeeper::shown(const QString& text) {
    if (!holds(text)) {
        of_ = text;
        shown_ = shownText(text);
    }
    return shown_;
}

void ShownTextKeeper::changed(const QString& before, const QString& after, qsizetype from, qsizetype tail) {
    // A text already cut is made again whole: a change may leave every character short enough, and then
    // none is cut.
    if (!holds(before) || shown_.size() != of_.size()) return;
    if (from < 0 || tail < 0 || from + tail > std::min(before.size(), after.size())) return;
    // Outside the change every run of marks is one `before` had, or part of one: none too long.
    of_ = after;
    shown_ = longestRunAround(after, from, after.size() - tail) <= shownMarksLimit ? after : shownText(after);
}

}  // namespace tessaline
