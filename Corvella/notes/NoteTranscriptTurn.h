#pragma once

#include "Corvella/notes/NoteSegment.h"

#include <QList>

namespace corvella {

// One speaker turn of a transcript; `speakerNumber` is 1 or 2.
struct NoteTranscriptTurn {
    QList<NoteSegment> segments;
    std::optional<QString> speakerName;
    int speakerNumber = 1;
    bool operator==(const NoteTranscriptTurn&) const = default;
};

}  // namespace corvella
