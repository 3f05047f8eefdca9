#pragma once

#include "Corvella/notes/NoteStore.h"

#include <QVariantList>

namespace corvella::AttachmentStrip {

// A note may list any number of files; the strip lays out this many tiles and says how many more
// there are.
inline constexpr qsizetype tileLimit = 50;

struct Files {
    QVariantList shown;  // one preview entry per tile, in the note's order
    qsizetype count = 0;  // the note's files that are there, shown or not
};

// Which of the note's named files are there, with the first `limit` described for their tiles. It
// asks the disk once per name: run it off the main thread.
Files read(const NoteStore& store, const Note& note, qsizetype limit = tileLimit);

// The first of the note's named files that is there; the rest are not looked at.
std::optional<QString> firstFile(const NoteStore& store, const Note& note);

}  // namespace corvella::AttachmentStrip
