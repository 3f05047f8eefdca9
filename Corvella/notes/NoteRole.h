#pragma once

#include "Corvella/notes/EnumNames.h"

#include <QUuid>

namespace corvella {

// The role judged for a note.
enum class NoteRole { reference, fleeting, taskOnly };

inline constexpr EnumNameTable<NoteRole, 3> noteRoleNames{
    {{NoteRole::reference, "reference"}, {NoteRole::fleeting, "fleeting"}, {NoteRole::taskOnly, "taskOnly"}}};
inline QString toString(NoteRole r) {
    return enumName(noteRoleNames, r);
}
inline std::optional<NoteRole> noteRoleFromString(const QString& s) {
    return enumFromName(noteRoleNames, s);
}

// The outcome of classifying a note.
struct NoteVerdict {
    NoteRole role = NoteRole::reference;
    std::optional<QUuid> spaceID;
    bool operator==(const NoteVerdict&) const = default;
};

}  // namespace corvella
