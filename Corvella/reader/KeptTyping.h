#pragma once

#include "Corvella/reader/NoteDraftKeeper.h"

#include <QString>

namespace corvella {

class NotesLibrary;
struct Note;

// What a highlight's comment holds now, as a draft of it compares: its text, or empty.
QString keptCommentBase(const Note& note, const QString& highlightID);

// How a draft left by a sudden end fits the note as it is stored now.
enum class KeptTypingFit {
    alreadyIn,     // the note holds all of it: the draft is spent
    putBack,       // typed over what is still stored: the note (changed in place) now holds it
    changedSince,  // the note changed since the typing began: the reader merges the two when it opens
};
KeptTypingFit putKeptTypingBack(Note& note, const NoteDraftKeeper::Kept& kept);

// At the launch, puts the typing drafts hold back into their notes wherever it fits (see above), so that
// the note on disk, in search and in every list is whole again without being opened; a draft goes once its
// note is written. Notes changed since, and those the library does not hold, keep their drafts for the
// reader. Returns how many notes were saved.
int restoreKeptTyping(NotesLibrary& library);

}  // namespace corvella
