#include "TessalineDictation/postprocessing/CorrectionDetector.h"

#include "TessalineDictation/postprocessing/CorrectionText.h"

#include <QHash>
#include <algorithm>

namespace tessaline {

namespace CorrectionDetector {

using namespace correctiontext;

namespace {

// Punctuation or symbol, read from a character's first scalar.
bool isPunctuationOrSymbol(char32_t c) {
    const auto cat = QChar::category(c);
    return (cat >= QChar::Punctuation_Connector && cat <= QChar::Punctuation_Other) ||
           (cat >= QChar::Symbol_Math && cat <= QChar::Symbol_Other);
}

QStringList innerPunctuation(const QString& text) {
    QStringList out;
    for (const QString& word : plainWords(text)) {
        const QList<char32_t> s = scalars(word);
        const auto [a, b] = trimmedRange(s, isPunctuationOrSymbol);
        for (qsizetype i = a; i < b; ++i) {
            const char32_t c = s[i];
            if (!isPunctuationOrSymbol(c) || c == U'-' || c == U'\'' || c == U'\u2019') continue;
            if (i > a && i + 1 < b && isNumber(s[i - 1]) && isNumber(s[i + 1])) continue;
            out.append(QString::fromUcs4(&c, 1));
        }
    }
    return out;
}

qsizetype characterCount(const QStringList& words) {
    qsizetype n = 0;
    for (const QString& w : words) n += graphemes(w).size();
    return n;
}

QStringList lowered(QStringList words) {
    for (QString& w : words) w = w.toLower();
    return words;
}

}  // namespace

QStringList lettersAndDigits(const QString& text) {
    QStringList out;
    for (const QString& g : graphemes(text.toLower()))
        if (isLetterOrNumber(firstScalar(g))) out.append(g);
    return out;
}

qsizetype editDistance(const QStringList& x, const QStringList& y) {
    const qsizetype p = x.size(), q = y.size();
    std::vector<std::vector<qsizetype>> d(p + 1, std::vector<qsizetype>(q + 1, 0));
    for (qsizetype i = 0; i <= p; ++i) d[i][0] = i;
    for (qsizetype j = 0; j <= q; ++j) d[0][j] = j;
    for (qsizetype i = 1; i <= p; ++i)
        for (qsizetype j = 1; j <= q; ++j) {
            const qsizetype cost = x[i - 1] == y[j - 1] ? 0 : 1;
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + cost});
            if (i > 1 && j > 1 && x[i - 1] == y[j - 2] && x[i - 2] == y[j - 1])
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
        }
    return d[p][q];
}

double similarity(const QString& a, const QString& b) {
    const QStringList x = lettersAndDigits(a), y = lettersAndDigits(b);
    if (x.isEmpty() || y.isEmpty()) return 0;
    return 1.0 - double(editDistance(x, y)) / double(std::max(x.size(), y.size()));
}

bool isLearnable(const QString& original, const QString& corrected) {
    const QStringList o = plainWords(original), c = plainWords(corrected);
    if (o.isEmpty() || c.isEmpty() || o.size() > 4) return false;
    if (o.size() < c.size()) {
        if (containsRun(lowered(c), lowered(o))) return false;
        if (double(characterCount(c)) > 1.35 * double(characterCount(o))) return false;
    }
    const QString a = o.join(u' '), b = c.join(u' ');
    if (a == b) return false;
    const QStringList ga = graphemes(a), gb = graphemes(b);
    if (std::count_if(ga.begin(), ga.end(), [](const QString& g) { return isLetter(firstScalar(g)); }) < 2)
        return false;
    if (!ga.isEmpty() && !gb.isEmpty() && ga[0] != gb[0] && ga[0].toLower() == gb[0].toLower() &&
        std::equal(ga.begin() + 1, ga.end(), gb.begin() + 1, gb.end()))
        return false;
    if (gb.size() < ga.size() && a.toLower().contains(b.toLower())) return false;
    const QStringList pa = innerPunctuation(a);
    for (const QString& ch : innerPunctuation(b))
        if (!pa.contains(ch)) return false;
    return similarity(a, b) >= 0.35;
}

QStringList words(const QString& text) {
    QStringList out;
    for (const QString& piece : plainWords(text)) {
        const QList<char32_t> s = scalars(piece);
        const auto [a, b] = trimmedRange(s, isPunctuation);
        if (b > a) out.append(QString::fromUcs4(s.constData() + a, b - a));
    }
    return out;
}

std::vector<Segment> segmentsBetween(const QStringList& baseline, const QStringList& current) {
    const qsizetype n = baseline.size(), m = current.size();
    if (n == 0 || m == 0) return {};
    // Words as numbers: the table compares them often.
    QHash<QString, int> ids;
    auto idsOf = [&](const QStringList& list) {
        std::vector<int> out;
        out.reserve(list.size());
        for (const QString& w : list) {
            auto it = ids.constFind(w);
            if (it == ids.cend()) it = ids.insert(w, int(ids.size()));
            out.push_back(it.value());
        }
        return out;
    };
    const std::vector<int> a = idsOf(baseline), b = idsOf(current);

    // Only the part between the common prefix and the common suffix needs a table: the walk
    // consumes the prefix as one matched run, and beside the suffix the longest common
    // subsequence is known in closed form (see `lcs`), so the walk below is unchanged.
    qsizetype p = 0;
    while (p < n && p < m && a[p] == b[p]) ++p;
    qsizetype s = 0;
    while (s < n - p && s < m - p && a[n - 1 - s] == b[m - 1 - s]) ++s;
    const qsizetype rows = n - s - p, cols = m - s - p;
    std::vector<std::int32_t> mid(std::size_t((rows + 1) * (cols + 1)), 0);
    auto at = [&](qsizetype i, qsizetype j) -> std::int32_t& { return mid[std::size_t(i * (cols + 1) + j)]; };
    for (qsizetype i = rows - 1; i >= 0; --i)
        for (qsizetype j = cols - 1; j >= 0; --j)
            at(i, j) = a[p + i] == b[p + j] ? at(i + 1, j + 1) + 1 : std::max(at(i + 1, j), at(i, j + 1));
    // Length of a longest common subsequence of a[i...] and b[j...], for i, j at or past the prefix.
    // Beside the suffix one rest is a suffix of the other's rest, so the shorter one is common.
    auto lcs = [&](qsizetype i, qsizetype j) -> qsizetype {
        if (i <= n - s && j <= m - s) return at(i - p, j - p) + s;
        return std::min(n - i, m - j);
    };

    std::vector<Segment> segments;
    qsizetype i = 0, j = 0;
    while (i < n || j < m) {
        Segment run{true, {}, {}};
        while (i < n && j < m && a[i] == b[j]) {
            run.removed.append(baseline[i]);
            ++i, ++j;
        }
        if (!run.removed.isEmpty()) segments.push_back(std::move(run));
        Segment change;
        while (i < n) {
            if (j < m && a[i] == b[j]) break;
            if (j < m && lcs(i + 1, j) < lcs(i, j + 1)) {
                change.added.append(current[j++]);
            } else {
                change.removed.append(baseline[i++]);
            }
        }
        if (i >= n)
            while (j < m) change.added.append(current[j++]);
        if (!change.removed.isEmpty() || !change.added.isEmpty()) segments.push_back(std::move(change));
    }
    return segments;
}

QList<CorrectionCandidate> candidatesFrom(const std::vector<Segment>& segments) {
    struct Pending {
        QStringList removed, added;
        std::optional<QString> previous;
    };
    QList<CorrectionCandidate> out;
    std::optional<Pending> pending;
    std::optional<QStringList> matched;
    auto emitPending = [&](const Pending& r) {
        const QString original = r.removed.join(u' '), corrected = r.added.join(u' ');
        if (!isLearnable(original, corrected)) return;
        std::optional<QString> next;
        if (matched && !matched->isEmpty()) next = matched->first().toLower();
        out.append({original, corrected, r.previous ? std::optional(r.previous->toLower()) : std::nullopt, next});
    };
    for (const Segment& seg : segments) {
        if (seg.matched) {
            matched = seg.removed;
            continue;
        }
        if (!seg.removed.isEmpty() && !seg.added.isEmpty()) {
            if (pending && matched && matched->size() < 2) {
                pending->removed += *matched + seg.removed;
                pending->added += *matched + seg.added;
                matched.reset();
                continue;
            }
            if (pending) emitPending(*pending);
            std::optional<QString> previous;
            if (matched && !matched->isEmpty()) previous = matched->last();
            pending = Pending{seg.removed, seg.added, previous};
            matched.reset();
            continue;
        }
        if (pending) emitPending(*pending);
        pending.reset();
        matched.reset();
    }
    if (pending) emitPending(*pending);
    return out;
}

QList<CorrectionCandidate> detect(const QString& transcript, const QString& baseline, const QString& current,
                                  const QSet<QString>& existingTriggers) {
    if (baseline == current || baseline.isEmpty() || current.isEmpty()) return {};
    const QStringList before = words(baseline), after = words(current);
    const QString key = u' ' + words(transcript).join(u' ').toLower() + u' ';
    QList<CorrectionCandidate> out;
    for (const CorrectionCandidate& c : candidatesFrom(segmentsBetween(before, after))) {
        const QString lower = c.original.toLower();
        if (!key.contains(u' ' + lower + u' ')) continue;
        if (!existingTriggers.isEmpty() && existingTriggers.contains(lower)) continue;
        out.append(c);
    }
    return out;
}

}  // namespace CorrectionDetector

}  // namespace tessaline
