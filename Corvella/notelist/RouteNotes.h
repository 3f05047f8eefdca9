#pragma once

#include "Corvella/notelist/NoteDay.h"
#include "Corvella/notes/NoteMatchCache.h"
#include "Corvella/shell/ShellSeams.h"
#include "Corvella/window/LibraryLayout.h"

namespace corvella {

// Which notes a route lists and how they are cut into sections. Pure: it reads only the list it is
// given, so the page can run it on every rebuild.
namespace RouteNotes {
// The grid builds this many cards at first and this many more each time its end comes into view.
inline constexpr int gridStep = 200;

// Unarchived notes, of the Space when one is given, that match the search text; in the given order.
QList<const Note*> candidates(const QList<Note>& notes, const std::optional<QUuid>& spaceID, const QString& query);
QList<const Note*> forRoute(const LibraryRoute& route, const QList<Note>& notes, const QString& query);
// The same notes, with the folded texts taken from `cache`, which is brought up to `notes` first.
QList<const Note*> forRoute(const LibraryRoute& route, const QList<Note>& notes, const QString& query,
                            NoteMatchCache& cache);

struct Sections {
    QList<NoteDay> days;
    // The grid holds back notes beyond its limit.
    bool hasMore = false;
    qsizetype shown = 0;
};
// In the grid, pinned notes come first before the cut, so however old they are they are always shown.
Sections sections(const QList<const Note*>& routeNotes, LibraryLayout layout, int gridLimit, const QDateTime& now,
                  const QTimeZone& zone = QTimeZone::systemTimeZone());
}  // namespace RouteNotes

}  // namespace corvella
