#pragma once

#include "Corvella/notes/Note.h"
#include "Corvella/notes/NoteMatchCache.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>

namespace corvella {

inline constexpr qsizetype noteSearchLimit = 40;

// Recent notes for an empty query; otherwise matching notes ranked by where the title holds the
// query (start, elsewhere, not at all), newest first within a rank. At most 40.
QList<Note> searchResults(const QString& query, const QList<Note>& notes);
// The same from the cache's folds; `cache` was last updated with `notes`.
QList<Note> searchResults(const QString& query, const QList<Note>& notes, NoteMatchCache& cache);

// The second line of a result row: an excerpt around the first match in the text, or the summary's
// overview or first line.
QString searchSnippet(const Note& note, const QString& query);
// The symbol of a result row's icon.
QString noteSymbolName(const Note& note);
// "yesterday", "3 hours ago", in the user's language.
QString relativeDateText(const QDateTime& date, const QDateTime& now);

}  // namespace corvella
