#pragma once

#include "Corvella/notes/Note.h"
#include "Corvella/tasks/TaskIntelligence.h"
#include "Corvella/tasks/TaskItem.h"

#include <QList>
#include <QPointer>

#include <qcoro/qcorotask.h>

namespace tessaline {
class Clock;
class Preferences;
}  // namespace tessaline

namespace corvella {

class NotesLibrary;
class TasksLibrary;

// Files the tasks of a just-saved note without asking: the tasks it proposes join the tasks library
// (those meant for today on today), the note takes the reader's verdict on its role and Space, and a
// task-only note goes to the archive once its tasks are out of it. Main thread.
namespace NoteTaskReader {

struct Libraries {
    QPointer<TasksLibrary> tasks;
    QPointer<NotesLibrary> notes;
    tessaline::Preferences* preferences = nullptr;  // the standard ones when null
    tessaline::Clock* clock = nullptr;              // the system clock when null
};

// The tasks filed, or why the note could not be read. A library gone meanwhile files nothing.
QCoro::Task<TaskIntelligence::Result<QList<TaskItem>>> fileTasks(Note note, TaskIntelligence& intelligence,
                                                                 Libraries libraries);

}  // namespace NoteTaskReader

}  // namespace corvella
