#include "Corvella/notelist/NoteListActions.h"

namespace corvella {

std::optional<NotesLibrary::OrganizationChange> NoteListActions::toggleArchive(NotesLibrary& library, const QUuid& id) {
    std::optional<Note> before = library.lookupNote(id);
    if (!before) return std::nullopt;
    Note after = *before;
    after.captureState = before->captureState == CaptureState::archived ? CaptureState::filed : CaptureState::archived;
    library.saveNote(after, true);
    return NotesLibrary::OrganizationChange{*before, library.lookupNote(id).value_or(after)};
}

bool NoteListActions::file(NotesLibrary& library, const QUuid& id, const std::optional<QUuid>& spaceID) {
    std::optional<Note> note = library.lookupNote(id);
    if (!note) return false;
    note->spaceID = spaceID ? library.existingSpaceID(*spaceID) : std::nullopt;
    library.saveNote(*note, true);
    return true;
}

void NoteListActions::setPinned(NotesLibrary& library, const QUuid& id, bool pinned) {
    std::optional<Note> note = library.lookupNote(id);
    if (!note || note->starred == pinned) return;
    note->starred = pinned;
    library.saveNote(*note, false);
}

bool NoteListActions::dropOnSpace(NotesLibrary& library, const QStringList& texts, const QUuid& spaceID) {
    bool any = false;
    for (const QString& text : texts) {
        const QString trimmed = text.trimmed();
        // Only the canonical 36-character form names a note.
        if (trimmed.size() != 36) continue;
        const QUuid id = QUuid::fromString(trimmed);
        if (id.isNull()) continue;
        any |= file(library, id, spaceID);
    }
    return any;
}

QString NoteListActions::dragText(const QUuid& id) {
    return id.toString(QUuid::WithoutBraces).toUpper();
}

}  // namespace corvella
