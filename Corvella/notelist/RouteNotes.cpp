#include "Corvella/notelist/RouteNotes.h"

#include "Corvella/notelist/NoteFacets.h"

namespace corvella {

QList<const Note*> RouteNotes::candidates(const QList<Note>& notes, const std::optional<QUuid>& spaceID,
                                          const QString& query) {
    QList<const Note*> kept;
    for (const Note& note : notes) {
        if (note.captureState == CaptureState::archived) continue;
        if (spaceID && note.spaceID != spaceID) continue;
        if (!note.matches(query)) continue;
        kept.append(&note);
    }
    return kept;
}

QList<const Note*> RouteNotes::forRoute(const LibraryRoute& route, const QList<Note>& notes, const QString& query) {
    using Kind = LibraryRoute::Kind;
    switch (route.kind) {
        case Kind::all:
            return candidates(notes, std::nullopt, query);
        case Kind::space:
            return candidates(notes, route.space, query);
        case Kind::facet: {
            QList<const Note*> out = candidates(notes, std::nullopt, query);
            out.removeIf([&](const Note* n) { return facetOf(*n) != route.facet; });
            return out;
        }
        case Kind::fleeting: {
            QList<const Note*> out = candidates(notes, std::nullopt, query);
            out.removeIf([](const Note* n) { return n->role != NoteRole::fleeting && n->role != NoteRole::taskOnly; });
            return out;
        }
        case Kind::tasks:
        case Kind::surface:
        case Kind::ideas:
            return {};
    }
    return {};
}

RouteNotes::Sections RouteNotes::sections(const QList<const Note*>& routeNotes, LibraryLayout layout, int gridLimit,
                                          const QDateTime& now, const QTimeZone& zone) {
    if (layout == LibraryLayout::list) return {NoteDay::group(routeNotes, now, zone), false, routeNotes.size()};
    QList<const Note*> ordered;
    ordered.reserve(routeNotes.size());
    for (const Note* n : routeNotes)
        if (n->starred) ordered.append(n);
    for (const Note* n : routeNotes)
        if (!n->starred) ordered.append(n);
    const qsizetype limit = std::max(0, gridLimit);
    const bool more = limit < ordered.size();
    if (more) ordered.resize(limit);
    return {NoteDay::group(ordered, now, zone), more, ordered.size()};
}

}  // namespace corvella
