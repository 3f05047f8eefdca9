#include "Corvella/library/NotesLibrary.h"

#include <QCoreApplication>
#include <QTimer>

namespace corvella {

void NotesLibrary::saveNote(Note note, bool touch) {
    std::optional<Note> before = lookupNoteIncludingTrash(note.id);
    saveNoteFrom(std::move(note), touch, std::move(before));
}

void NotesLibrary::saveNoteFrom(Note note, bool touch, std::optional<Note> before) {
    keepDiskVersion(note.id);
    const QDateTime now = clock().now();
    if (touch) note.updatedAt = now;
    // A state a newer build wrote stays as written until the note is filed anew here.
    if (note.keptParts.contains(u"captureState"))
        if (const auto held = lookupNoteIncludingTrash(note.id); held && held->captureState != note.captureState)
            note.keptParts.remove(u"captureState");
    if (note.captureState == CaptureState::archived) {
        if (!note.archivedAt) note.archivedAt = now;
    } else {
        note.archivedAt.reset();
    }

    // A note in the Trash stays there: its entry is updated in place and keeps its deletion date.
    for (Note& entry : trashed_) {
        if (entry.id != note.id) continue;
        note.deletedAt = entry.deletedAt;
        entry = note;
        announceTrashed();
        writeNote(note, RecordFiles::Lineage<Note>{std::move(before), noteOnDisk(note.id)});
        return;
    }

    if (note.title.trimmed().isEmpty()) note.title = Note::fallbackTitle(note.fullText(), note.kind, note.createdAt);

    const auto existing = std::find_if(notes_.cbegin(), notes_.cend(), [&](const Note& n) { return n.id == note.id; });
    if (existing != notes_.cend()) {
        const bool moved = existing->createdAt != note.createdAt;
        notes_[existing - notes_.cbegin()] = note;
        if (moved) sortByCreation(notes_);
    } else {
        insertByCreation(notes_, note);
    }
    announceNotes();
    // A note this library does not hold yet (saved while the notes load) grew from what its folder knows.
    if (before)
        writeNote(note, RecordFiles::Lineage<Note>{std::move(before), noteOnDisk(note.id)});
    else
        writeNote(note);
}

void NotesLibrary::moveToTrash(const QUuid& id, const QDateTime& date) {
    std::optional<Note> note = lookupNote(id);
    if (!note) return;
    keepDiskVersion(id);
    const Note before = *note;
    note->deletedAt = date;
    notes_.removeIf([&](const Note& n) { return n.id == id; });
    trashed_.prepend(*note);
    announceNotes();
    announceTrashed();
    writeNote(*note, RecordFiles::Lineage<Note>{before, noteOnDisk(id)});
}

void NotesLibrary::restore(const QUuid& id) {
    auto found = std::find_if(trashed_.cbegin(), trashed_.cend(), [&](const Note& n) { return n.id == id; });
    if (found == trashed_.cend()) return;
    keepDiskVersion(id);
    Note note = *found;
    const Note before = note;
    trashed_.removeIf([&](const Note& n) { return n.id == id; });
    announceTrashed();
    note.deletedAt.reset();
    if (note.captureState == CaptureState::archived) note.archivedAt = clock().now();
    if (note.spaceID && !existingSpaceID(*note.spaceID)) note.spaceID.reset();
    saveNoteFrom(note, false, before);
}

void NotesLibrary::deletePermanently(const QUuid& id) {
    if (notes_.removeIf([&](const Note& n) { return n.id == id; }) > 0) announceNotes();
    if (trashed_.removeIf([&](const Note& n) { return n.id == id; }) > 0) announceTrashed();
    deleteNoteFolder(id);
}

void NotesLibrary::emptyTrash() {
    if (trashed_.isEmpty()) return;
    for (const Note& note : std::as_const(trashed_)) deleteNoteFolder(note.id);
    trashed_.clear();
    announceTrashed();
}

NotesLibrary::HeldChanges::HeldChanges(NotesLibrary& library) : library_(&library) {
    ++library.changeHolds_;
}

NotesLibrary::HeldChanges::~HeldChanges() {
    if (!library_ || --library_->changeHolds_ > 0 || !library_->notesChangeHeld_) return;
    library_->notesChangeHeld_ = false;
    emit library_->notesChanged();
}

void NotesLibrary::announceTrashed() {
    ++listsVersion_;
    emit trashedChanged();
}

void NotesLibrary::announceNotes() {
    ++listsVersion_;
    if (changeHolds_ > 0)
        notesChangeHeld_ = true;
    else
        emit notesChanged();
}

void NotesLibrary::keepDiskVersion(const QUuid& id) {
    if (!onDisk_.contains(id)) onDisk_.insert(id, lookupNoteIncludingTrash(id));
}

std::optional<Note> NotesLibrary::noteOnDisk(const QUuid& id) const {
    if (const auto it = onDisk_.constFind(id); it != onDisk_.constEnd()) return *it;
    return lookupNoteIncludingTrash(id);
}

void NotesLibrary::writeNote(const Note& note, std::optional<RecordFiles::Lineage<Note>> from) {
    recordSave(note.id);
    ++queuedWrites_[note.id];
    QPointer<NotesLibrary> self(this);
    // Jobs hold the folder by plain pointer: a folder waits for its queued jobs before it goes away.
    folder_->enqueue([store = store_, note, from = std::move(from), folder = folder_.get(), self,
                      failedWrites = failedWrites_] {
        RecordFiles::WriteOutcome<Note> outcome = from ? RecordFiles::writeMeeting(note, store, *folder, *from)
                                                       : RecordFiles::writeMeeting(note, store, *folder);
        {
            const std::lock_guard guard(failedWrites->lock);
            if (outcome.error)
                failedWrites->ids.insert(note.id);
            else
                failedWrites->ids.remove(note.id);
        }
        // Logged by the writer; the user must also learn that the edit did not reach the disk, and when it did.
        // (At exit, once the application is gone, there is no one to tell.)
        if (QCoreApplication* app = QCoreApplication::instance())
            QMetaObject::invokeMethod(
                app,
                [self, note, outcome = std::move(outcome)] {
                    if (self) self->noteWriteFinished(note, outcome);
                },
                Qt::QueuedConnection);
    });
}

void NotesLibrary::noteWriteFinished(const Note& meant, const RecordFiles::WriteOutcome<Note>& outcome) {
    const QUuid id = meant.id;
    const std::optional<QString>& failure = outcome.error;
    // What the file holds is known again once the last queued write reached it.
    const int queued = queuedWrites_.value(id) - 1;
    if (queued > 0)
        queuedWrites_.insert(id, queued);
    else
        queuedWrites_.remove(id);
    if (!failure) {
        const Note& written = outcome.merged ? *outcome.merged : meant;
        // The write met a change from elsewhere: the note shows what its file now holds, unless it changed
        // again here meanwhile (that write meets the file in turn). What could not be merged is a note beside.
        if (outcome.beside) {
            if (!lookupNoteIncludingTrash(outcome.beside->id)) {
                recordSave(outcome.beside->id);
                insertByCreation(notes_, *outcome.beside);
                announceNotes();
            }
            tellKeptBeside(id, outcome.beside->id);
        }
        if (outcome.merged && queued == 0 && lookupNoteIncludingTrash(id) == meant) takeIn(*outcome.merged);
        if (queued > 0)
            onDisk_.insert(id, written);
        else
            onDisk_.remove(id);
        emit noteWritten(id);
        if (!unsaved_.remove(id)) return;
        if (unsaved_.isEmpty() && lastError_ == unsavedError_) setLastError(std::nullopt);
        emit noteWriteRecovered(id);
        return;
    }
    // The note stays in memory as saved and is written again shortly, and at quit, until it reaches the disk.
    unsaved_.insert(id);
    unsavedError_ = *failure;
    setLastError(*failure);
    if (!retryDue_) {
        retryDue_ = true;
        QTimer::singleShot(writeRetryMs, this, [this] { retryFailedWrites(); });
    }
    emit noteWriteFailed(id);
}

void NotesLibrary::takeIn(const Note& note) {
    recordSave(note.id);
    const bool wasLive = notes_.removeIf([&](const Note& n) { return n.id == note.id; }) > 0;
    const bool wasTrashed = trashed_.removeIf([&](const Note& n) { return n.id == note.id; }) > 0;
    if (note.deletedAt) {
        trashed_.prepend(note);
        sortByTrashDate(trashed_);
    } else {
        insertByCreation(notes_, note);
    }
    if (wasLive || !note.deletedAt) announceNotes();
    if (wasTrashed || note.deletedAt) announceTrashed();
}

void NotesLibrary::retryFailedWrites() {
    retryDue_ = false;
    for (const QUuid& id : QSet<QUuid>(unsaved_)) {
        if (std::optional<Note> note = lookupNoteIncludingTrash(id)) {
            // Grown from what its file held before the write that failed.
            writeNote(*note, RecordFiles::Lineage<Note>{note, noteOnDisk(id)});
        } else {
            unsaved_.remove(id);
            if (!queuedWrites_.contains(id)) onDisk_.remove(id);
        }
    }
}

void NotesLibrary::afterNoteWrite(const QUuid& id, std::function<void()> onMain) {
    folder_->enqueue([id, failedWrites = failedWrites_, onMain = std::move(onMain)] {
        {
            const std::lock_guard guard(failedWrites->lock);
            if (failedWrites->ids.contains(id)) return;
        }
        if (QCoreApplication* app = QCoreApplication::instance())
            QMetaObject::invokeMethod(app, onMain, Qt::QueuedConnection);
    });
}

bool NotesLibrary::lastWriteFailed(const QUuid& id) const {
    const std::lock_guard guard(failedWrites_->lock);
    return failedWrites_->ids.contains(id);
}

void NotesLibrary::deleteNoteFolder(const QUuid& id) {
    recordSave(id);
    if (!queuedWrites_.contains(id)) onDisk_.remove(id);
    folder_->enqueue([store = store_, id, folder = folder_.get()] {
        store.deleteNoteFolder(id);
        folder->forgetContent(store.recordFile(id));
    });
    emit noteDeletedForGood(id);
}

void NotesLibrary::undo(const OrganizationChange& change) {
    std::optional<Note> current = lookupNote(change.after.id);
    if (!current) return;
    // A field changed again since (a retitle, a filing elsewhere) keeps its newer value.
    if (current->title == change.after.title) current->title = change.before.title;
    if (current->spaceID == change.after.spaceID) current->spaceID = change.before.spaceID;
    if (current->captureState == change.after.captureState) {
        current->captureState = change.before.captureState;
        current->archivedAt = change.before.archivedAt;
    }
    saveNote(*current, true);
}

}  // namespace corvella
