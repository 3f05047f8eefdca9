#pragma once

#include "Corvella/notes/EnumNames.h"

namespace corvella {

// The one kind a note is listed under; computed from the note, never stored.
enum class NoteFacet { meeting, memo, written, bookmark };

inline constexpr EnumNameTable<NoteFacet, 4> noteFacetNames{{
    {NoteFacet::meeting, "meeting"},
    {NoteFacet::memo, "memo"},
    {NoteFacet::written, "written"},
    {NoteFacet::bookmark, "bookmark"},
}};
inline constexpr NoteFacet allNoteFacets[] = {NoteFacet::meeting, NoteFacet::memo, NoteFacet::written,
                                              NoteFacet::bookmark};
inline QString toString(NoteFacet f) {
    return enumName(noteFacetNames, f);
}
inline std::optional<NoteFacet> noteFacetFromString(const QString& s) {
    return enumFromName(noteFacetNames, s);
}

}  // namespace corvella
