#include "Corvella/notelist/NoteFacets.h"

#include "Corvella/notes/NoteWords.h"

#include <QCoreApplication>

namespace corvella {

namespace {
bool hasAddress(const Note& note) {
    return note.source && note.source->url.has_value();
}
}  // namespace

QString NoteFacets::title(NoteFacet facet) {
    switch (facet) {
        case NoteFacet::meeting:
            return QCoreApplication::translate("NoteFacet", "Meetings");
        case NoteFacet::memo:
            return QCoreApplication::translate("NoteFacet", "Memos");
        case NoteFacet::written:
            return QCoreApplication::translate("NoteFacet", "Written");
        case NoteFacet::bookmark:
            return QCoreApplication::translate("NoteFacet", "Bookmarks");
    }
    return {};
}

QString NoteFacets::singularTitle(NoteFacet facet) {
    switch (facet) {
        case NoteFacet::meeting:
            return QCoreApplication::translate("NoteFacet", "Meeting");
        case NoteFacet::memo:
            return QCoreApplication::translate("NoteFacet", "Memo");
        case NoteFacet::written:
            return QCoreApplication::translate("NoteFacet", "Written");
        case NoteFacet::bookmark:
            return QCoreApplication::translate("NoteFacet", "Bookmark");
    }
    return {};
}

bool NoteFacets::isCapture(NoteFacet facet) {
    return facet == NoteFacet::written || facet == NoteFacet::bookmark;
}

bool isBookmark(const Note& note) {
    if (note.kind == NoteKind::meeting || note.audioFileName) return false;
    if (!note.source || note.source->kind != NoteSourceKind::browser) return false;
    if (!note.source->url && !note.source->link) return false;
    if (!note.transcript.isEmpty() && !(note.source->link && note.source->link->kind == u"youtube")) return false;
    return !hasWordsBesideLinks(note.body);
}

NoteFacet facetOf(const Note& note) {
    if (note.kind == NoteKind::meeting) return NoteFacet::meeting;
    if (note.audioFileName) return NoteFacet::memo;
    if (!note.transcript.isEmpty() && !hasAddress(note)) return NoteFacet::memo;
    return isBookmark(note) ? NoteFacet::bookmark : NoteFacet::written;
}

NoteKindLabel kindLabel(const Note& note) {
    switch (facetOf(note)) {
        case NoteFacet::meeting:
        case NoteFacet::memo:
            return {displayName(note.kind),
                    note.kind == NoteKind::meeting ? QStringLiteral("person.2.wave.2") : QStringLiteral("mic")};
        case NoteFacet::written:
            if (!hasAddress(note))
                return {QCoreApplication::translate("NoteFacet", "Note"), QStringLiteral("text.alignleft")};
            [[fallthrough]];
        case NoteFacet::bookmark:
            return {QCoreApplication::translate("NoteFacet", "Link"), QStringLiteral("link")};
    }
    return {};
}

}  // namespace corvella
