#include "Corvella/tasks/NoteTaskReader.h"

#include "Corvella/library/NotesLibrary.h"
#include "Corvella/tasks/TasksLibrary.h"
#include "TessalineUtils/Clock.h"
#include "TessalineUtils/Preferences.h"
#include "TessalineUtils/SettingsKey.h"

namespace corvella::NoteTaskReader {

QCoro::Task<TaskIntelligence::Result<QList<TaskItem>>> fileTasks(Note note, TaskIntelligence& intelligence,
                                                                 Libraries libraries) {
    if (!libraries.tasks || !libraries.notes) co_return QList<TaskItem>{};
    auto reading =
        intelligence.readNote(note, lifeAreasByRecentUse(libraries.tasks->tasks()), libraries.notes->spaces());
    TaskIntelligence::Result<TaskIntelligence::Reading> read = co_await std::move(reading);
    if (!read) co_return std::unexpected(read.error());
    // The answer may come long after the question: the libraries may be gone, the note trashed.
    if (!libraries.tasks || !libraries.notes) co_return QList<TaskItem>{};
    tessaline::Clock& clock = libraries.clock ? *libraries.clock : tessaline::Clock::system();
    libraries.notes->applyVerdict(read->verdict, note.id, clock.now());
    QList<TaskItem> filed = libraries.tasks->addProposedTasks(read->proposals, note.id);
    const tessaline::Preferences& prefs =
        libraries.preferences ? *libraries.preferences : tessaline::Preferences::standard();
    if (!filed.isEmpty() &&
        tessaline::SettingsKeys::readBool(true, tessaline::SettingsKey::notesArchiveTaskOnly, prefs)) {
        const std::optional<Note> now = libraries.notes->lookupNote(note.id);
        if (now && now->role == NoteRole::taskOnly) libraries.notes->setArchived(true, note.id);
    }
    co_return filed;
}

}  // namespace corvella::NoteTaskReader
