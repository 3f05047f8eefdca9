#include "Corvella/notelist/RouteNotes.h"

#include "Corvella/notelist/NoteFacets.h"
#include "Corvella/notes/NoteMatching.h"

namespace corvella {

namespace {

template <typename Matches>
QList<const Note*> routeCandidates(const QList<Note>& notes, const std::optional<QUuid>& spaceID, Matches matches) {
    QList<const Note*> kept;
    for (qsizetype i = 0; i < notes.size(); ++i) {
        const Note& note = notes[i];
        if (note.captureState == CaptureState::archived) continue;
        if (spaceID && note.spaceID != spaceID) continue;
        if (!matches(i)) continue;
        kept.append(&note);
    }
    return kept;
}

template <typename Matches>
QList<const Note*> notesOfRoute(const LibraryRoute& route, const QList<Note>& notes, Matches matches) {
    using Kind = LibraryRoute::Kind;
    switch (route.kind) {
        case Kind::all:
            return routeCandidates(notes, std::nullopt, matches);
        case Kind::space:
            return routeCandidates(notes, route.space, matches);
        case Kind::facet: {
            QList<const Note*> out = routeCandidates(notes, std::nullopt, matches);
            out.removeIf([&](const Note* n) { return facetOf(*n) != route.facet; });
            return out;
        }
        case Kind::fleeting: {
            QList<const Note*> out = routeCandidates(notes, std::nullopt, matches);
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

}  // namespace

QList<const Note*> RouteNotes::candidates(const QList<Note>& notes, const std::optional<QUuid>& spaceID,
                                          const QString& query) {
    return routeCandidates(notes, spaceID, [&](qsizetype i) { return notes[i].matches(query); });
}

QList<const Note*> RouteNotes::forRoute(const LibraryRoute& route, const QList<Note>& notes, const QString& query) {
    return notesOfRoute(route, notes, [&](qsizetype i) { return notes[i].matches(query); });
}

QList<const Note*> RouteNotes::forRoute(const LibraryRoute& route, const QList<Note>& notes, const QString& query,
                                        NoteMatchCache& cache) {
    using Kind = LibraryRoute::Kind;
    if (route.kind == Kind::tasks || route.kind == Kind::surface || route.kind == Kind::ideas) return {};
    const QString trimmed = query.trimmed();
    if (trimmed.isEmpty()) return notesOfRoute(route, notes, [](qsizetype) { return true; });
    cache.update(notes);
    const QList<bool>& hits = cache.matchAll(trimmed, foldedForMatching(trimmed));
    return notesOfRoute(route, notes, [&](qsizetype i) { return hits[i]; });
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
