#pragma once

namespace corvella {

class NotesLibrary;

// The role clean-ups of the launch, with the shared tasks library, the current time and the
// user's settings; each answers how many notes it moved to the Trash.
int trashTaskOnlyNotesAtLaunch(NotesLibrary& library);
int sweepArchivedNotesAtLaunch(NotesLibrary& library);

}  // namespace corvella
