#include "Corvella/notes/BuiltInWords.h"
#include "Corvella/notes/LocalizedDates.h"
#include "Corvella/notes/Note.h"
#include "Corvella/notes/NoteCreations.h"
#include "Corvella/notes/NoteMatching.h"
#include "Corvella/notes/NoteSource.h"

#include "TessalineUtils/ControlCharacters.h"

#include <QTextBoundaryFinder>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace corvella {

bool isLineBreak(QChar c) {
    const char16_t u = c.unicode();
    return (u >= 0x000A && u <= 0x000D) || u == 0x0085 || u == 0x2028 || u == 0x2029;
}

bool holdsLineBreak(const QString& text) {
    return std::any_of(text.begin(), text.end(), isLineBreak);
}

QString plainTitle(const QString& text) {
    QString flat;
    flat.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (isLineBreak(text[i]) || text[i] == u'\t') {
            if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') ++i;
            flat.append(u' ');
        } else if (!tessaline::isControlCharacter(text[i].unicode())) {
            flat.append(text[i]);
        }
    }
    return flat.trimmed();
}

namespace {

QString foldRun(const QString& text) {
    const QString decomposed = text.normalized(QString::NormalizationForm_KD);
    QString out;
    out.reserve(decomposed.size());
    for (QChar c : decomposed) {
        const auto category = c.category();
        if (category == QChar::Mark_NonSpacing || category == QChar::Mark_SpacingCombining ||
            category == QChar::Mark_Enclosing)
            continue;
        out.append(c);
    }
    return out.toCaseFolded();
}

// Below U+0250 (Latin letters and signs), a character standing alone between ASCII ones folds the
// same every time.
constexpr char16_t foldTableEnd = 0x250;

const QString& foldedLatin(char16_t unit) {
    static const std::vector<QString> table = [] {
        std::vector<QString> folds;
        for (char16_t u = 0x80; u < foldTableEnd; ++u) folds.push_back(foldRun(QString(QChar(u))));
        return folds;
    }();
    return table[unit - 0x80];
}

}  // namespace

QString foldedForMatching(const QString& text) {
    // ASCII characters fold to lower case alone, and they split the text safely: each decomposes to
    // itself and no combining mark moves across one. So only the runs between them take the slow,
    // general path, which is most of the time of folding a long transcript.
    const QChar* units = text.constData();
    const qsizetype size = text.size();
    QString out;
    out.reserve(size);
    qsizetype i = 0;
    while (i < size) {
        qsizetype end = i;
        while (end < size && units[end].unicode() < 0x80) ++end;
        if (end > i) {
            const qsizetype at = out.size();
            out.resize(at + (end - i));
            QChar* to = out.data() + at;
            for (qsizetype k = i; k < end; ++k) {
                const char16_t u = units[k].unicode();
                to[k - i] = QChar(u >= u'A' && u <= u'Z' ? char16_t(u + 32) : u);
            }
            i = end;
            if (i == size) break;
        }
        while (end < size && units[end].unicode() >= 0x80) ++end;
        if (end == i + 1 && units[i].unicode() < foldTableEnd)
            out.append(foldedLatin(units[i].unicode()));
        else
            out.append(foldRun(QString(units + i, end - i)));
        i = end;
    }
    return out;
}

namespace {

QString folded(const QString& text) {
    return foldedForMatching(text);
}

bool foundIn(const QString& foldedQuery, const QString& text) {
    return !text.isEmpty() && folded(text).contains(foldedQuery);
}

QString highlightText(const Highlight& h) {
    return h.quote + u' ' + h.comment.value_or(QString());
}

}  // namespace

QString Note::transcriptText() const {
    QStringList parts;
    parts.reserve(transcript.size());
    for (const NoteSegment& s : transcript) parts.append(s.text);
    return parts.join(u' ');
}

namespace {
// The first `limit` code units of `Note::fullText`: a note may hold a book, and some questions need only its
// start.
QString fullTextHead(const Note& note, qsizetype limit) {
    QString out;
    const auto add = [&](QStringView part) {
        part = part.trimmed();
        if (part.isEmpty()) return;
        if (!out.isEmpty()) out += QStringLiteral("\n\n");
        out += part.first(std::clamp<qsizetype>(limit - out.size(), 0, part.size()));
    };
    add(note.body);
    if (out.size() < limit) add(note.transcriptText());
    if (out.size() < limit && note.source && note.source->link) add(note.source->link->searchText());
    out.truncate(limit);
    return out;
}
}  // namespace

QString Note::fullText() const {
    return fullTextHead(*this, std::numeric_limits<qsizetype>::max());
}

std::optional<QString> Note::firstLine() const {
    const QStringList pieces = fullText().split(u'\n', Qt::SkipEmptyParts);
    for (const QString& piece : pieces) {
        qsizetype from = 0, to = piece.size();
        while (from < to && (piece[from] == u' ' || piece[from] == u'\t')) ++from;
        while (to > from && (piece[to - 1] == u' ' || piece[to - 1] == u'\t')) --to;
        if (to > from) return piece.mid(from, to - from);
    }
    return std::nullopt;
}

QList<NoteTranscriptTurn> Note::transcriptTurns() const {
    QList<NoteTranscriptTurn> turns;
    if (transcript.isEmpty()) return turns;
    int number = 1;
    NoteTranscriptTurn open{{transcript.first()}, transcript.first().speakerLabel(), number};
    for (qsizetype i = 1; i < transcript.size(); ++i) {
        const NoteSegment& segment = transcript[i];
        const auto label = segment.speakerLabel();
        if (label) {
            if (open.speakerName && *open.speakerName == *label) {
                open.segments.append(segment);
            } else {
                turns.append(open);
                open = {{segment}, label, number};
            }
        } else if (open.speakerName) {
            turns.append(open);
            open = {{segment}, std::nullopt, number};
        } else {
            const double gap = segment.start - open.segments.last().end;
            if (std::isnan(gap) || gap < 1.0) {
                open.segments.append(segment);
            } else {
                turns.append(open);
                number = number == 1 ? 2 : 1;
                open = {{segment}, std::nullopt, number};
            }
        }
    }
    turns.append(open);
    return turns;
}

QString Note::searchableText() const {
    QStringList highlightLines;
    for (const Highlight& h : highlights) highlightLines.append(highlightText(h));
    return QStringList{title,
                       body,
                       transcriptText(),
                       summary ? summary->plainText() : QString(),
                       source && source->extractedText ? *source->extractedText : QString(),
                       source && source->keywords ? source->keywords->join(u' ') : QString(),
                       highlightLines.join(u'\n')}
        .join(u'\n');
}

bool Note::matches(const QString& query) const {
    const QString trimmed = query.trimmed();
    if (trimmed.isEmpty()) return true;
    const QString q = folded(trimmed);
    if (holdsLineBreak(trimmed)) return foundIn(q, searchableText());
    if (foundIn(q, title) || foundIn(q, body)) return true;
    if (source && source->keywords && foundIn(q, source->keywords->join(u' '))) return true;
    for (const Highlight& h : highlights)
        if (foundIn(q, highlightText(h))) return true;
    if (summary && foundIn(q, summary->plainText())) return true;
    if (source && source->extractedText && foundIn(q, *source->extractedText)) return true;
    return foundIn(q, transcriptText());
}

void Note::applySummary(const NoteSummary& newSummary) {
    if (newSummary.title && isPlaceholderTitle()) title = applyBuiltInWordReplacements(*newSummary.title);
    if (!spaceID && newSummary.spaceID) spaceID = newSummary.spaceID;
    summary = newSummary;
}

QString Note::fallbackTitle(const QString& text, NoteKind kind, const QDateTime& date) {
    QString flat = text;
    flat.replace(u'\n', u' ');
    flat = flat.trimmed();
    if (flat.isEmpty()) {
        return displayName(kind) + u' ' + LocalizedDates::mediumDateShortTime(date);
    }
    static const QString marks = QStringLiteral(".!?\u3002\uFF01\uFF1F");
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, flat);
    qsizetype characters = 0;
    qsizetype start = 0;
    qsizetype cut68 = -1;      // code-unit position after 68 characters
    qsizetype lastSpace = -1;  // code-unit position of the last space among them
    qsizetype lastSpaceCharacter = -1;
    qsizetype wordStart = 0;
    // The dots of a link ("https://example.com/a.html") end no sentence: a capture that starts with
    // one would be titled "https://example".
    const auto inLink = [&](qsizetype at) {
        qsizetype end = at;
        while (end < flat.size() && !flat[end].isSpace()) ++end;
        const QStringView word = QStringView(flat).mid(wordStart, end - wordStart);
        return word.startsWith(u"http://", Qt::CaseInsensitive) || word.startsWith(u"https://", Qt::CaseInsensitive) ||
               word.startsWith(u"www.", Qt::CaseInsensitive);
    };
    while (true) {
        const qsizetype next = finder.toNextBoundary();
        if (next == -1) break;
        const QStringView grapheme = QStringView(flat).mid(start, next - start);
        if (grapheme.size() == 1 && marks.contains(grapheme[0]) && characters <= 67 && !inLink(start))
            return flat.left(start);
        if (grapheme.size() == 1 && grapheme[0].isSpace()) wordStart = next;
        if (characters < 68 && grapheme == u" ") {
            lastSpace = start;
            lastSpaceCharacter = characters;
        }
        ++characters;
        if (characters == 68) cut68 = next;
        start = next;
        if (characters > 68) break;
    }
    if (characters <= 68) return flat;
    QString piece = flat.left(cut68);
    if (lastSpace >= 0 && lastSpaceCharacter >= 35) piece = flat.left(lastSpace);
    return piece + QChar(0x2026);
}

std::optional<NoteCreation> Note::creation(RepurposeTarget target) const {
    for (const NoteCreation& c : creations)
        if (c.target == target) return c;
    return std::nullopt;
}

void Note::setCreation(const QString& text, RepurposeTarget target, const QDateTime& date) {
    setNoteCreation(creations, text, target, date);
}

void Note::removeCreations(RepurposeTarget target) {
    removeNoteCreations(creations, target);
}

bool Note::titleIsLink() const {
    const QString t = title.trimmed().toLower();
    if (t.isEmpty() || !source || !source->url) return false;
    const QString host = source->host().value_or(QString()).toLower();
    if (!host.isEmpty() && (t == host || (host.startsWith(u"www.") && t == host.mid(4)))) return true;
    if (const auto domain = source->displayDomain(); domain && t == domain->toLower()) return true;
    return t == source->url->toLower();
}

bool Note::isPlaceholderTitle() const {
    const QString t = title.trimmed();
    // Only the library's own forms: the kind's name, or the name and the date it gives a note
    // without text. "Meeting with Anna" or "Memorandum for…" are the user's.
    if (t.isEmpty() || t == displayName(kind) || t == fallbackTitle(QString(), kind, createdAt) || titleIsLink())
        return true;
    QString stem = t;
    if (stem.endsWith(QChar(0x2026))) stem.chop(1);
    // The full text starts and ends with no white space: its head with line feeds as spaces tells.
    QString text = fullTextHead(*this, stem.size());
    text.replace(u'\n', u' ');
    return !stem.isEmpty() && text.startsWith(stem);
}

}  // namespace corvella
