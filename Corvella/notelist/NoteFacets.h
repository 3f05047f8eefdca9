#pragma once

#include "Corvella/notes/Note.h"
#include "Corvella/notes/NoteFacet.h"

namespace corvella {

namespace NoteFacets {
QString title(NoteFacet facet);
QString singularTitle(NoteFacet facet);
bool isCapture(NoteFacet facet);
}  // namespace NoteFacets

// The facet of a note: meeting, then anything with audio or a bare transcript, then bookmark, else written.
NoteFacet facetOf(const Note& note);
// A browser capture of an address (or a video's captions) with nothing but links typed beside it.
bool isBookmark(const Note& note);

struct NoteKindLabel {
    QString title;
    QString symbol;
    bool operator==(const NoteKindLabel&) const = default;
};
NoteKindLabel kindLabel(const Note& note);

}  // namespace corvella
