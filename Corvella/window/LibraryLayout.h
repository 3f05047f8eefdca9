#pragma once

#include "Corvella/notes/EnumNames.h"

namespace corvella {

// How a note list is shown.
enum class LibraryLayout { list, grid };

inline constexpr EnumNameTable<LibraryLayout, 2> libraryLayoutNames{
    {{LibraryLayout::list, "list"}, {LibraryLayout::grid, "grid"}}};
inline QString toString(LibraryLayout l) {
    return enumName(libraryLayoutNames, l);
}
inline std::optional<LibraryLayout> libraryLayoutFromString(const QString& s) {
    return enumFromName(libraryLayoutNames, s);
}

}  // namespace corvella
