#pragma once

#include "Corvella/library/NotesLibrary.h"

namespace corvella {

// What rows, cards, menus and sidebar drops do to notes. Each looks the note up again in the library
// and does nothing when it is gone, so a copy held by a view can never bring back a trashed note or
// overwrite newer fields.
namespace NoteListActions {
// Archives or unarchives; the change for the undo banner, or none when the note is gone.
std::optional<NotesLibrary::OrganizationChange> toggleArchive(NotesLibrary& library, const QUuid& id);
// Files in a Space (none takes it out); a Space that no longer exists files it under none.
bool file(NotesLibrary& library, const QUuid& id, const std::optional<QUuid>& spaceID);
void setPinned(NotesLibrary& library, const QUuid& id, bool pinned);
// Texts dropped on a Space row, each a note id; answers whether any named a note.
bool dropOnSpace(NotesLibrary& library, const QStringList& texts, const QUuid& spaceID);
// A note's id as dragged out and copied: upper-case 8-4-4-4-12.
QString dragText(const QUuid& id);
}  // namespace NoteListActions

}  // namespace corvella
