#include "Corvella/searchpanel/NoteSearchResults.h"

#include "Corvella/notes/NoteAttachment.h"
#include "Corvella/notes/NoteMatching.h"

#include <unicode/reldatefmt.h>
#include <unicode/unistr.h>
#include <QLocale>
#include <QTextBoundaryFinder>
#include <algorithm>
#include <memory>
#include <cmath>
#include <numeric>

namespace corvella {

namespace {

int titleRank(QStringView foldedTitle, const QString& foldedQuery) {
    const qsizetype at = foldedTitle.indexOf(foldedQuery);
    return at == 0 ? 0 : at > 0 ? 1 : 2;
}

template <typename Matches, typename FoldedTitle>
QList<Note> rank(const QString& query, const QList<Note>& notes, Matches matches, FoldedTitle foldedTitle) {
    const QString trimmed = query.trimmed();
    if (trimmed.isEmpty()) {
        QList<qsizetype> order(notes.size());
        std::iota(order.begin(), order.end(), 0);
        std::stable_sort(order.begin(), order.end(),
                         [&](qsizetype a, qsizetype b) { return notes[a].updatedAt > notes[b].updatedAt; });
        QList<Note> recent;
        for (qsizetype i = 0; i < std::min(noteSearchLimit, order.size()); ++i) recent.append(notes[order[i]]);
        return recent;
    }
    const QString foldedQuery = foldedForMatching(trimmed);
    struct Kept {
        qsizetype index;
        int rank;
    };
    std::vector<Kept> kept;
    for (qsizetype i = 0; i < notes.size(); ++i)
        if (matches(i, trimmed, foldedQuery)) kept.push_back({i, titleRank(foldedTitle(i), foldedQuery)});
    std::stable_sort(kept.begin(), kept.end(), [&](const Kept& a, const Kept& b) {
        if (a.rank != b.rank) return a.rank < b.rank;
        return notes[a.index].createdAt > notes[b.index].createdAt;
    });
    QList<Note> results;
    for (size_t i = 0; i < std::min<size_t>(noteSearchLimit, kept.size()); ++i) results.append(notes[kept[i].index]);
    return results;
}

bool isAsciiText(const QString& text) {
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; });
}

}  // namespace

QList<Note> searchResults(const QString& query, const QList<Note>& notes) {
    return rank(
        query, notes, [&](qsizetype i, const QString& trimmed, const QString&) { return notes[i].matches(trimmed); },
        [&](qsizetype i) { return foldedForMatching(notes[i].title); });
}

QList<Note> searchResults(const QString& query, const QList<Note>& notes, NoteMatchCache& cache) {
    // Typing narrows the query, so each keystroke looks again only at the notes the last one kept.
    const QList<bool>* hits = nullptr;
    return rank(
        query, notes,
        [&](qsizetype i, const QString& trimmed, const QString& folded) {
            if (!hits) hits = &cache.matchAll(trimmed, folded);
            return (*hits)[i];
        },
        [&](qsizetype i) { return cache.foldedTitle(i); });
}

QString searchSnippet(const Note& note, const QString& query) {
    const QString trimmed = query.trimmed();
    QString flat = note.fullText();
    flat.replace(u'\n', u' ');
    const auto fallback = [&] {
        if (note.summary) return note.summary->overview;
        return note.firstLine().value_or(QString());
    };
    if (trimmed.isEmpty()) return fallback();
    const QString foldedQuery = foldedForMatching(trimmed);
    if (foldedForMatching(note.title).contains(foldedQuery)) return fallback();
    const QString foldedText = foldedForMatching(flat);
    const qsizetype foundAt = foldedText.indexOf(foldedQuery);
    if (foundAt < 0) return fallback();

    // Grapheme boundaries of the text with where each begins in the folded text.
    QList<qsizetype> starts;      // code-unit start of each grapheme in `flat`
    QList<qsizetype> foldedEnds;  // end of each grapheme's fold in the folded text
    const bool ascii = isAsciiText(flat);
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, flat);
    qsizetype from = 0, foldedAt = 0;
    for (qsizetype to = finder.toNextBoundary(); to != -1; to = finder.toNextBoundary()) {
        starts.append(from);
        foldedAt += ascii ? to - from : foldedForMatching(flat.mid(from, to - from)).size();
        foldedEnds.append(foldedAt);
        from = to;
        if (foldedAt >= foundAt + foldedQuery.size()) break;
    }
    const auto graphemeAt = [&](qsizetype foldedOffset) {
        return qsizetype(std::upper_bound(foldedEnds.begin(), foldedEnds.end(), foldedOffset) - foldedEnds.begin());
    };
    const qsizetype first = graphemeAt(foundAt);
    const qsizetype last = graphemeAt(foundAt + foldedQuery.size() - 1);
    const qsizetype begin = std::max<qsizetype>(0, first - 40);
    // 80 characters after the last one of the match, or to the end.
    qsizetype endUnit = flat.size();
    {
        QTextBoundaryFinder tail(QTextBoundaryFinder::Grapheme, flat);
        tail.setPosition(starts[last]);
        qsizetype steps = 0;
        for (qsizetype to = tail.toNextBoundary(); to != -1; to = tail.toNextBoundary()) {
            if (++steps == 81) {
                endUnit = to;
                break;
            }
        }
    }
    QString excerpt = flat.mid(starts[begin], endUnit - starts[begin]);
    qsizetype a = 0, b = excerpt.size();
    while (a < b && (excerpt[a] == u' ' || excerpt[a] == u'\t')) ++a;
    while (b > a && (excerpt[b - 1] == u' ' || excerpt[b - 1] == u'\t')) --b;
    excerpt = excerpt.mid(a, b - a);
    return begin > 0 ? QStringLiteral("…") + excerpt : excerpt;
}

QString noteSymbolName(const Note& note) {
    const QString plain = note.kind == NoteKind::meeting ? QStringLiteral("person.2.wave.2") : QStringLiteral("mic");
    if (!note.source) return plain;
    if (!note.source->attachmentNames.isEmpty())
        return isImageFileName(note.source->attachmentNames.first()) ? QStringLiteral("photo") : QStringLiteral("doc");
    if (!note.audioFileName && note.source->kind == NoteSourceKind::browser) return QStringLiteral("link");
    return plain;
}

QString relativeDateText(const QDateTime& date, const QDateTime& now) {
    const qint64 seconds = now.secsTo(date);
    const qint64 magnitude = std::abs(seconds);
    URelativeDateTimeUnit unit = UDAT_REL_UNIT_SECOND;
    double amount = double(seconds);
    if (magnitude >= 365 * 86400) {
        unit = UDAT_REL_UNIT_YEAR;
        amount = std::trunc(double(seconds) / (365.0 * 86400));
    } else if (magnitude >= 30 * 86400) {
        unit = UDAT_REL_UNIT_MONTH;
        amount = std::trunc(double(seconds) / (30.0 * 86400));
    } else if (magnitude >= 7 * 86400) {
        unit = UDAT_REL_UNIT_WEEK;
        amount = std::trunc(double(seconds) / (7.0 * 86400));
    } else if (magnitude >= 86400) {
        unit = UDAT_REL_UNIT_DAY;
        amount = std::trunc(double(seconds) / 86400.0);
    } else if (magnitude >= 3600) {
        unit = UDAT_REL_UNIT_HOUR;
        amount = std::trunc(double(seconds) / 3600.0);
    } else if (magnitude >= 60) {
        unit = UDAT_REL_UNIT_MINUTE;
        amount = std::trunc(double(seconds) / 60.0);
    }
    UErrorCode status = U_ZERO_ERROR;
    const icu::Locale locale(QLocale().name().toUtf8().constData());
    icu::RelativeDateTimeFormatter formatter(locale, nullptr, UDAT_STYLE_LONG, UDISPCTX_CAPITALIZATION_NONE, status);
    if (U_FAILURE(status)) return {};
    icu::UnicodeString out;
    formatter.format(amount, unit, out, status);
    if (U_FAILURE(status)) return {};
    return QString(reinterpret_cast<const QChar*>(out.getBuffer()), out.length());
}

}  // namespace corvella
