#pragma once

#include "Corvella/notes/Note.h"
#include "Corvella/notes/NoteRole.h"
#include "Corvella/tasks/TaskItem.h"

#include <QDateTime>
#include <QList>
#include <functional>

namespace tessaline {
class Preferences;
}

namespace corvella {

class NotesLibrary;

// "Reference", "Fleeting" or "Task only", translated.
QString displayName(NoteRole role);

// A task-only note nobody touched since its role was given, without files or a recording, whose
// tasks were all done at least a day ago.
bool isFinishedTaskOnlyNote(const Note& note, const QList<TaskItem>& tasks, bool hasAttachments, const QDateTime& now);
// The archived notes whose 30 days have passed, in order; none while the sweep is off.
QList<Note> archivedNotesDue(const QList<Note>& notes, bool sweepOn, const QDateTime& now);

// The launch clean-ups; each answers the notes it moved to the Trash.
QList<Note> trashTaskOnlyNotes(NotesLibrary& library, const std::function<QList<TaskItem>(const QUuid&)>& tasksForNote,
                               const QDateTime& now, const tessaline::Preferences& prefs);
QList<Note> sweepArchivedNotes(NotesLibrary& library, const QDateTime& now, const tessaline::Preferences& prefs);

}  // namespace corvella
