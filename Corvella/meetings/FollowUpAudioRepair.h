#pragma once

#include "Corvella/notes/Note.h"

#include <QStringList>

#include <qcoro/qcorotask.h>

namespace corvella {

class NotesLibrary;

// Notes whose follow-up recordings lie beside the main recording as separate "audio…" attachments
// get one joined recording instead. Runs once at launch; a note it skips is tried again next time.
namespace FollowUpAudioRepair {

// The note's attachments named "audio…" (case as written) whose extension is a sound type, in order.
QStringList audioAttachments(const Note& note);
// Joins the note's recordings into one and makes that its audio; false when it left the note alone.
QCoro::Task<bool> repair(Note note, NotesLibrary& library);
// Repairs the notes (not the trash) one after another; answers how many it repaired.
QCoro::Task<int> run(NotesLibrary& library);

}  // namespace FollowUpAudioRepair
}  // namespace corvella
