#include <algorithm>

#include "Corvella/postprocess/TextPostProcessor.h"
#include "TessalineDictation/postprocessing/TextHelpers.h"
#include "TessalineUtils/Regex.h"

using namespace Qt::StringLiterals;
using tessaline::Regex;

namespace corvella::TextPostProcessor {

namespace {

const QList<const Regex*>& longPhrasePatterns() {
    static const QList<const Regex*> patterns = [] {
        QList<const Regex*> list;
        for (int n = 8; n >= 3; --n) {
            QStringList words(n, u"\\w+"_s);
            const Regex& re =
                Regex::shared(u"\\b("_s + words.join(u"\\s+") + u")(?:\\s+\\1\\b)+"_s, Regex::Option::CaseInsensitive);
            if (re.isValid()) list.append(&re);
        }
        return list;
    }();
    return patterns;
}

const QSet<QString>& allowedDoubles() {
    static const QSet<QString> words{u"that"_s, u"had"_s,  u"very"_s, u"no"_s,  u"yes"_s,  u"really"_s, u"nous"_s,
                                     u"vous"_s, u"tres"_s, u"non"_s,  u"oui"_s, u"si"_s,   u"die"_s,    u"das"_s,
                                     u"der"_s,  u"den"_s,  u"sehr"_s, u"ja"_s,  u"nein"_s, u"muy"_s,    u"muito"_s,
                                     u"nao"_s,  u"sim"_s,  u"bye"_s,  u"so"_s};
    return words;
}

// Repeated digit groups are data ("555 555 1234"), never a stammer.
bool onlyDigits(QStringView s) {
    return std::all_of(s.begin(), s.end(), [](QChar c) { return c.isDigit() || c.isSpace(); });
}

QString keepingFirstCopy(const Regex& re, const QString& text) {
    return re.replaced(text, [&](const Regex::Match& m) {
        const QString group = m.captured(text, 1);
        return onlyDigits(group) ? m.captured(text) : group;
    });
}

qsizetype nextClauseMark(const QString& text, qsizetype from) {
    for (qsizetype i = from; i < text.size(); ++i)
        if (isClausePunctuation(text[i])) return i;
    return -1;
}

struct WordSpan {
    qsizetype start;
    qsizetype end;
    QString word;
};

QList<WordSpan> wordSpans(const QString& text) {
    QList<WordSpan> out;
    qsizetype i = 0;
    while (i < text.size()) {
        while (i < text.size() && text[i].isSpace()) ++i;
        const qsizetype s = i;
        while (i < text.size() && !text[i].isSpace()) ++i;
        if (i > s) out.append({s, i, text.mid(s, i - s)});
    }
    return out;
}

bool sameWord(const WordSpan& a, const WordSpan& b) {
    return a.word.compare(b.word, Qt::CaseInsensitive) == 0;
}

}  // namespace

QString collapseRepeatedWords(const QString& text) {
    static const Regex& oneWord = Regex::shared(u"\\b(\\w+)\\b(?:\\s+\\1\\b)+"_s, Regex::Option::CaseInsensitive);
    const QList<Regex::Match> found = oneWord.matches(text);
    if (found.isEmpty()) return text;
    QString out;
    qsizetype cursor = 0;
    for (const Regex::Match& m : found) {
        const QString word = m.captured(text, 1);
        if (allowedDoubles().contains(tessaline::text::folded(word)) || onlyDigits(word)) continue;
        out.append(QStringView(text).mid(cursor, m.start() - cursor));
        out.append(word);
        cursor = m.end();
    }
    out.append(QStringView(text).mid(cursor));
    return out;
}

QString dropRepeatedClauses(const QString& input) {
    QString text = input;
    if (text.size() < 16) return text;
    qsizetype position = 0;
    while (position < text.size()) {
        const qsizetype mark = nextClauseMark(text, position);
        if (mark < 0) break;
        qsizetype clauseStart = mark + 1;
        while (clauseStart < text.size() && text[clauseStart].isSpace()) ++clauseStart;
        if (clauseStart >= text.size()) break;
        const QString before = text.left(mark).trimmed();
        const qsizetype clauseEndMark = nextClauseMark(text, clauseStart);
        const qsizetype clauseEnd = clauseEndMark < 0 ? text.size() : clauseEndMark;
        const QString clause = text.mid(clauseStart, clauseEnd - clauseStart).trimmed();
        if (clause.size() < 8 || tessaline::text::splitWords(clause).size() < 2) {
            position = mark + 1;
            continue;
        }
        if (tessaline::text::folded(before).endsWith(tessaline::text::folded(clause))) {
            const qsizetype removeEnd = clauseEndMark < 0 ? text.size() : clauseEndMark + 1;
            text.remove(clauseStart, removeEnd - clauseStart);
            position = mark;  // look again after the same mark
            continue;
        }
        position = mark + 1;
    }
    return text;
}

QString collapseNearRepeats(const QString& input) {
    QString text = input;
    static const QString vowels = u"aeiouy"_s;
    for (;;) {
        const QList<WordSpan> words = wordSpans(text);
        const qsizetype n = words.size();
        if (n < 6) return text;
        qsizetype bestJ = 0, bestK = 0, bestM = 0;
        for (qsizetype k = 3; k < n; ++k) {
            for (qsizetype j = 0; j <= k - 3; ++j) {
                qsizetype m = 0;
                while (m < k - j && k + m < n && sameWord(words[k + m], words[j + m])) ++m;
                const qsizetype g = k - (j + m);
                if (m < 3 || m <= bestM || g >= m) continue;
                bool take = g <= 1 || m > 6;
                if (!take) {
                    for (qsizetype x = j + m; x < k && !take; ++x) {
                        const QString lower = words[x].word.toLower();
                        take = std::none_of(lower.begin(), lower.end(), [](QChar c) { return vowels.contains(c); });
                    }
                }
                if (take) bestJ = j, bestK = k, bestM = m;
            }
        }
        if (bestM == 0) return text;
        qsizetype m = bestM;
        qsizetype e = bestJ + m;
        if (e < bestK && bestK + m < n && sameWord(words[bestK + m], words[e])) {
            ++m;
            e = bestJ + m;
        }
        // Cut from the end of the first run to the end of the dropped words, keeping every other
        // character (line breaks included) as it stood.
        const qsizetype cutStart = words[e - 1].end;
        const qsizetype cutEnd = words[bestK + m - 1].end;
        const QString result = text.left(cutStart) + text.mid(cutEnd);
        if (result == text) return text;
        text = result;
    }
}

namespace {

// The passes over a text that holds no deliberate repetition.
QString removeRestarts(const QString& input) {
    QString text = input;
    for (const Regex* re : longPhrasePatterns()) text = keepingFirstCopy(*re, text);
    static const Regex& twoWords = Regex::shared(u"\\b(\\w+\\s+\\w+)(?:\\s+\\1\\b)+"_s, Regex::Option::CaseInsensitive);
    text = keepingFirstCopy(twoWords, text);
    text = collapseRepeatedWords(text);
    text = dropRepeatedClauses(text);
    return collapseNearRepeats(text);
}

// Where a phrase of two to eight words is said three or more times running (with any part of it
// after): a list, a count or a chant, which a speaker who restarts never says.
QList<std::pair<qsizetype, qsizetype>> deliberateRepetitions(const QList<WordSpan>& words) {
    QList<std::pair<qsizetype, qsizetype>> spans;
    const qsizetype n = words.size();
    qsizetype i = 0;
    while (i < n) {
        qsizetype end = i;
        for (qsizetype q = 2; q <= 8; ++q) {
            qsizetype run = 0;
            while (i + run + q < n && sameWord(words[i + run], words[i + run + q])) ++run;
            if (run >= 2 * q) end = std::max(end, i + run + q);
        }
        if (end > i) {
            spans.append({words[i].start, words[end - 1].end});
            i = end;
        } else {
            ++i;
        }
    }
    return spans;
}

}  // namespace

QString removeRepeatedPhrases(const QString& input) {
    if (input.isEmpty()) return input;
    const auto kept = deliberateRepetitions(wordSpans(input));
    if (kept.isEmpty()) return tidy(removeRestarts(input));
    // Deliberate repetitions stay whole; restarts are removed from the text between them.
    QString text;
    qsizetype cursor = 0;
    for (const auto& [start, end] : kept) {
        text += removeRestarts(input.mid(cursor, start - cursor));
        text += QStringView(input).mid(start, end - start);
        cursor = end;
    }
    text += removeRestarts(input.mid(cursor));
    return tidy(text);
}

}  // namespace corvella::TextPostProcessor
