#pragma once

#include "Corvella/notes/EnumNames.h"

namespace corvella {

// The filing state of a note.
enum class CaptureState { inbox, filed, archived };

inline constexpr EnumNameTable<CaptureState, 3> captureStateNames{
    {{CaptureState::inbox, "inbox"}, {CaptureState::filed, "filed"}, {CaptureState::archived, "archived"}}};
inline QString toString(CaptureState s) {
    return enumName(captureStateNames, s);
}
inline std::optional<CaptureState> captureStateFromString(const QString& s) {
    return enumFromName(captureStateNames, s);
}

}  // namespace corvella
