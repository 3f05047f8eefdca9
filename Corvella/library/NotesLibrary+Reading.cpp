#include "Corvella/library/NotesLibrary.h"

#include "TessalineUtils/Paths.h"

#include <QFileInfo>

namespace corvella {

QList<Note> NotesLibrary::unarchivedNotes() const {
    QList<Note> out;
    for (const Note& note : notes_)
        if (note.captureState != CaptureState::archived) out.append(note);
    return out;
}

std::optional<Space> NotesLibrary::spaceOfNote(const Note& note) const {
    if (!note.spaceID) return std::nullopt;
    for (const Space& space : spaces_)
        if (space.id == *note.spaceID) return space;
    return std::nullopt;
}

qsizetype NotesLibrary::countNotesInSpace(const std::optional<QUuid>& spaceID) const {
    return std::count_if(notes_.cbegin(), notes_.cend(), [&](const Note& n) {
        return n.captureState != CaptureState::archived && n.spaceID == spaceID;
    });
}

std::optional<QString> NotesLibrary::recordingURL(const Note& note) const {
    std::optional<QString> url = store_.audioURL(note);
    if (!url || !QFileInfo(*url).isFile()) return std::nullopt;
    return url;
}

std::optional<QString> NotesLibrary::previewFileURL(const Note& note) const {
    const QStringList attachments = store_.attachmentURLs(note);
    if (!attachments.isEmpty()) return attachments.first();
    return recordingURL(note);
}

std::optional<NoteStore::AttachmentMetadata> NotesLibrary::firstAttachmentMetadata(const Note& note) const {
    const QStringList attachments = store_.attachmentURLs(note);
    if (attachments.isEmpty()) return std::nullopt;
    return NoteStore::attachmentMetadata(attachments.first());
}

qint64 NotesLibrary::folderSizes() const {
    qint64 total = 0;
    for (const Note& note : notes_) {
        if (!note.audioFileName) continue;
        if (std::optional<QString> url = store_.audioURL(note)) {
            QFileInfo info(*url);
            if (info.exists()) total += info.size();
        }
    }
    return total;
}

void NotesLibrary::revealNoteFolder(const QUuid& id, QObject* context, std::function<void(bool shown)> answered) const {
    services_.fileViewer->showItems({noteFolder(id)}, context, std::move(answered));
}

void NotesLibrary::revealItems(const QStringList& paths, QObject* context,
                               std::function<void(bool shown)> answered) const {
    services_.fileViewer->showItems(paths, context, std::move(answered));
}

void NotesLibrary::revealNotesFolder(QObject* context, std::function<void(bool shown)> answered) const {
    tessaline::Paths::makePrivateFolder(store_.directory);
    services_.fileViewer->showItems({store_.directory}, context, std::move(answered));
}

std::optional<QUuid> NotesLibrary::existingSpaceID(const QUuid& id) const {
    for (const Space& space : spaces_)
        if (space.id == id) return id;
    return std::nullopt;
}

void NotesLibrary::setRole(NoteRole role, const QUuid& id) {
    std::optional<Note> note = lookupNote(id);
    if (!note || note->role == role) return;
    note->role = role;
    saveNote(*note, false);
}

void NotesLibrary::setArchived(bool archived, const QUuid& id) {
    std::optional<Note> note = lookupNote(id);
    if (!note || (note->captureState == CaptureState::archived) == archived) return;
    note->captureState = archived ? CaptureState::archived : CaptureState::filed;
    saveNote(*note, false);
}

void NotesLibrary::applyVerdict(const NoteVerdict& verdict, const QUuid& id, const QDateTime& date) {
    std::optional<Note> note = lookupNote(id);
    if (!note || note->triagedAt) return;
    note->role = verdict.role;
    note->triagedAt = date;
    if (!note->spaceID && verdict.spaceID && existingSpaceID(*verdict.spaceID))
        note->suggestedSpaceID = verdict.spaceID;
    saveNote(*note, false);
}

std::optional<Space> NotesLibrary::suggestedSpace(const Note& note) const {
    if (note.spaceID || !note.suggestedSpaceID) return std::nullopt;
    for (const Space& space : spaces_)
        if (space.id == *note.suggestedSpaceID) return space;
    return std::nullopt;
}

void NotesLibrary::settleSpaceSuggestion(const QUuid& id, bool accepted) {
    std::optional<Note> note = lookupNote(id);
    if (!note || !note->suggestedSpaceID) return;
    const QUuid suggested = *note->suggestedSpaceID;
    note->suggestedSpaceID.reset();
    if (accepted && existingSpaceID(suggested)) note->spaceID = suggested;
    saveNote(*note, false);
}

}  // namespace corvella
