#pragma once

#include "Corvella/notes/EnumNames.h"

namespace corvella {

enum class NoteKind { memo, meeting };

inline constexpr EnumNameTable<NoteKind, 2> noteKindNames{{{NoteKind::memo, "memo"}, {NoteKind::meeting, "meeting"}}};
inline QString toString(NoteKind k) {
    return enumName(noteKindNames, k);
}
inline std::optional<NoteKind> noteKindFromString(const QString& s) {
    return enumFromName(noteKindNames, s);
}
// "Memo" or "Meeting", translated.
QString displayName(NoteKind kind);

}  // namespace corvella
