#include "Corvella/intelligence/NoteRoleCleanups.h"

#include "Corvella/intelligence/LaunchCleanups.h"
#include "Corvella/tasks/TasksLibrary.h"

#include "Corvella/library/NotesLibrary.h"
#include "TessalineUtils/Preferences.h"
#include "TessalineUtils/SettingsKey.h"

#include <QObject>
#include <algorithm>

namespace corvella {

namespace {
constexpr qint64 taskOnlyGraceSeconds = 86400;
constexpr qint64 archiveKeepSeconds = 2592000;
}  // namespace

QString displayName(NoteRole role) {
    switch (role) {
        case NoteRole::reference:
            return QObject::tr("Reference");
        case NoteRole::fleeting:
            return QObject::tr("Fleeting");
        case NoteRole::taskOnly:
            return QObject::tr("Task only");
    }
    return {};
}

bool isFinishedTaskOnlyNote(const Note& note, const QList<TaskItem>& tasks, bool hasAttachments, const QDateTime& now) {
    if (note.deletedAt || note.role != NoteRole::taskOnly) return false;
    if (!note.triagedAt || note.updatedAt > *note.triagedAt) return false;
    if (hasAttachments || note.audioFileName) return false;
    if (tasks.isEmpty()) return false;
    QDateTime latest;
    for (const TaskItem& task : tasks) {
        if (task.bucket != TaskBucket::done || !task.completedAt) return false;
        if (!latest.isValid() || *task.completedAt > latest) latest = *task.completedAt;
    }
    return latest.secsTo(now) >= taskOnlyGraceSeconds;
}

QList<Note> archivedNotesDue(const QList<Note>& notes, bool sweepOn, const QDateTime& now) {
    QList<Note> due;
    if (!sweepOn) return due;
    for (const Note& note : notes)
        if (!note.deletedAt && note.captureState == CaptureState::archived && note.archivedAt &&
            note.archivedAt->secsTo(now) >= archiveKeepSeconds)
            due.append(note);
    return due;
}

QList<Note> trashTaskOnlyNotes(NotesLibrary& library, const std::function<QList<TaskItem>(const QUuid&)>& tasksForNote,
                               const QDateTime& now, const tessaline::Preferences& prefs) {
    QList<Note> selected;
    if (!tessaline::SettingsKeys::readBool(false, tessaline::SettingsKey::notesCleanUpAfterTasks, prefs))
        return selected;
    for (const Note& note : library.notes()) {
        if (note.role != NoteRole::taskOnly) continue;
        const QList<TaskItem> tasks = tasksForNote ? tasksForNote(note.id) : QList<TaskItem>{};
        if (isFinishedTaskOnlyNote(note, tasks, !library.store().attachmentURLs(note).isEmpty(), now))
            selected.append(note);
    }
    for (const Note& note : selected) library.moveToTrash(note.id, now);
    return selected;
}

QList<Note> sweepArchivedNotes(NotesLibrary& library, const QDateTime& now, const tessaline::Preferences& prefs) {
    // Archived notes without a date start their 30 days now, whatever the setting.
    const QList<Note> current = library.notes();
    for (const Note& held : current) {
        if (held.captureState != CaptureState::archived || held.archivedAt) continue;
        Note note = held;
        note.archivedAt = now;
        library.saveNote(note, false);
    }
    const bool sweepOn =
        tessaline::SettingsKeys::readBool(false, tessaline::SettingsKey::notesDeleteOldArchived, prefs);
    const QList<Note> due = archivedNotesDue(library.notes(), sweepOn, now);
    for (const Note& note : due) library.moveToTrash(note.id, now);
    return due;
}

int trashTaskOnlyNotesAtLaunch(NotesLibrary& library) {
    const auto tasks = [](const QUuid& id) { return TasksLibrary::shared().tasksForNote(id); };
    return int(
        trashTaskOnlyNotes(library, tasks, QDateTime::currentDateTimeUtc(), tessaline::Preferences::standard()).size());
}

int sweepArchivedNotesAtLaunch(NotesLibrary& library) {
    return int(sweepArchivedNotes(library, QDateTime::currentDateTimeUtc(), tessaline::Preferences::standard()).size());
}

}  // namespace corvella
