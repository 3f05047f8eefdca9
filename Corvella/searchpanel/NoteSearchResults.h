#pragma once

#include "Corvella/notes/Note.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>

namespace corvella {

inline constexpr qsizetype noteSearchLimit = 40;

// Folded search fields of a list of notes, kept between openings of the panel: a note whose text
// buffers are the very ones seen before is not folded again.
class NoteMatchCache {
public:
    void update(const QList<Note>& notes);
    // `Note::matches` for the trimmed query, from the cached folds.
    bool matches(qsizetype index, const QString& trimmedQuery, const QString& foldedQuery) const;
    const QString& foldedTitle(qsizetype index) const { return folded_[index]->title; }

private:
    struct Folded {
        Note parts;  // holds the buffers compared by address
        QString title;
        QStringList fields;
    };
    QHash<QUuid, std::shared_ptr<const Folded>> byId_;
    QList<std::shared_ptr<const Folded>> folded_;
    QList<Note> notes_;
};

// Recent notes for an empty query; otherwise matching notes ranked by where the title holds the
// query (start, elsewhere, not at all), newest first within a rank. At most 40.
QList<Note> searchResults(const QString& query, const QList<Note>& notes);
QList<Note> searchResults(const QString& query, const QList<Note>& notes, const NoteMatchCache& cache);

// The second line of a result row: an excerpt around the first match in the text, or the summary's
// overview or first line.
QString searchSnippet(const Note& note, const QString& query);
// The symbol of a result row's icon.
QString noteSymbolName(const Note& note);
// "yesterday", "3 hours ago", in the user's language.
QString relativeDateText(const QDateTime& date, const QDateTime& now);

}  // namespace corvella
