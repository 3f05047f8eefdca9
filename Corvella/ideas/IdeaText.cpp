#include "Corvella/ideas/IdeaText.h"

#include "Corvella/notes/NoteSource.h"

#include <QSet>
#include <algorithm>

namespace corvella {

namespace {
const QString ideaQuoteMarks = QStringLiteral("\"'\u201C\u201D\u2018\u2019\u00AB\u00BB");
}  // namespace

namespace IdeaText {

QString cleanSentence(const QString& text) {
    QString t = text.simplified();
    while (!t.isEmpty() && (ideaQuoteMarks.contains(t.front()) || t.front() == u' ')) t.remove(0, 1);
    while (!t.isEmpty() && (ideaQuoteMarks.contains(t.back()) || t.back() == u' ')) t.chop(1);
    return t;
}

QString normalize(const QString& text) {
    const QString decomposed = text.toLower().normalized(QString::NormalizationForm_KD);
    QString out;
    out.reserve(decomposed.size());
    bool space = true;
    for (const QChar c : decomposed) {
        if (c.isMark()) continue;
        if (c.isLetterOrNumber()) {
            out += c;
            space = false;
        } else if (!space) {
            out += u' ';
            space = true;
        }
    }
    return out.trimmed();
}

QStringList groundedQuotes(const QStringList& quotes, const QString& noteText) {
    const QString note = normalize(noteText);
    QSet<QString> met;
    QStringList kept;
    for (const QString& quote : quotes) {
        const QString trimmed = quote.trimmed();
        const QString form = normalize(trimmed);
        if (form.size() <= 5 || !note.contains(form) || met.contains(form)) continue;
        met.insert(form);
        kept.append(trimmed);
    }
    return kept;
}

std::optional<QString> cleanTitle(const QString& title) {
    static const QStringList ends{QStringLiteral("."), QStringLiteral("\u3002"), QStringLiteral(":"),
                                  QStringLiteral("\uFF1A")};
    QString t = cleanSentence(title);
    for (bool cut = true; cut;) {
        cut = false;
        for (const QString& end : ends)
            if (t.endsWith(end)) {
                t.chop(end.size());
                t = t.trimmed();
                cut = true;
            }
    }
    const QStringList words = t.split(u' ', Qt::SkipEmptyParts);
    if (words.isEmpty()) return std::nullopt;
    if (words.size() == 1) return leadingGraphemes(words.first(), 20);
    if (words.size() >= 7) return words.mid(0, 6).join(u' ');
    return words.join(u' ');
}

QString readingText(const Note& note) {
    QStringList parts{note.fullText()};
    if (note.source && note.source->extractedText) parts.append(*note.source->extractedText);
    parts.removeAll(QString());
    return parts.join(u'\n');
}

QList<Idea> candidateIdeas(const QList<Idea>& ideas, const Note& note, qsizetype limit) {
    QList<Idea> citing, others;
    for (const Idea& idea : ideas) {
        const bool cites = std::any_of(idea.sources.begin(), idea.sources.end(),
                                       [&](const IdeaSource& s) { return s.noteID == note.id; });
        (cites ? citing : others).append(idea);
    }
    const QStringList noteWordList = normalize(readingText(note)).split(u' ', Qt::SkipEmptyParts);
    const QSet<QString> noteWords(noteWordList.begin(), noteWordList.end());
    const auto overlap = [&](const Idea& idea) {
        const QStringList words = normalize(idea.sentence).split(u' ', Qt::SkipEmptyParts);
        const QSet<QString> unique(words.begin(), words.end());
        return std::count_if(unique.begin(), unique.end(), [&](const QString& w) { return noteWords.contains(w); });
    };
    QList<std::pair<qsizetype, Idea>> ranked;
    for (const Idea& idea : others) ranked.append({overlap(idea), idea});
    std::stable_sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    QList<Idea> out = citing;
    for (const auto& [score, idea] : ranked) out.append(idea);
    return out.mid(0, limit);
}

}  // namespace IdeaText

}  // namespace corvella
