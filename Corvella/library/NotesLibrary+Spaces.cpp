#include "Corvella/library/NotesLibrary.h"

namespace corvella {

std::optional<Space> NotesLibrary::createSpace(const QString& name, const std::optional<QString>& description,
                                               const std::optional<QString>& color) {
    const std::optional<QString> normalized = Space::normalizedName(name);
    if (!normalized) return std::nullopt;
    for (const Space& space : std::as_const(spaces_))
        if (space.name.trimmed().compare(*normalized, Qt::CaseInsensitive) == 0) return std::nullopt;

    const QDateTime now = clock().now();
    Space space;
    space.id = QUuid::createUuid();
    space.name = *normalized;
    space.description = description;
    space.color = color;
    space.sortOrder = spaces_.size();
    space.createdAt = now;
    space.updatedAt = now;
    spaces_.append(space);
    emit spacesChanged();
    saveSpaces();
    return space;
}

void NotesLibrary::updateSpace(Space space) {
    auto found = std::find_if(spaces_.begin(), spaces_.end(), [&](const Space& s) { return s.id == space.id; });
    if (found == spaces_.end()) return;
    space.updatedAt = clock().now();
    *found = space;
    emit spacesChanged();
    saveSpaces();
}

void NotesLibrary::deleteSpace(const QUuid& id) {
    if (spaces_.removeIf([&](const Space& s) { return s.id == id; }) > 0) emit spacesChanged();
    // The notes' files are queued before the Spaces file.
    const QList<Note> snapshot = notes_;
    for (Note note : snapshot) {
        if (note.spaceID != id) continue;
        note.spaceID.reset();
        saveNote(note, true);
    }
    saveSpaces();
}

void NotesLibrary::moveSpace(const QUuid& id, qsizetype targetIndex) {
    auto found = std::find_if(spaces_.cbegin(), spaces_.cend(), [&](const Space& s) { return s.id == id; });
    if (found == spaces_.cend()) return;
    Space moving = *found;
    spaces_.erase(found);
    spaces_.insert(std::clamp<qsizetype>(targetIndex, 0, spaces_.size()), moving);
    for (qsizetype i = 0; i < spaces_.size(); ++i) spaces_[i].sortOrder = i;
    emit spacesChanged();
    saveSpaces();
}

void NotesLibrary::saveSpaces(std::function<void()> afterWrite) {
    recordSave(spacesSaveKey());
    QPointer<NotesLibrary> self(this);
    folder_->enqueue([spaces = spaces_, store = spaceStore_, folder = folder_.get(), afterWrite = std::move(afterWrite),
                      self] {
        auto report = [self](const QString& message) {
            QMetaObject::invokeMethod(
                qApp,
                [self, message] {
                    if (self) self->setLastError(message);
                },
                Qt::QueuedConnection);
        };
        try {
            const std::optional<QString> notice = writeSpacesFile(spaces, store);
            folder->rememberWrite(store.file);
            if (notice) report(*notice);
            if (afterWrite) afterWrite();
        } catch (const Error& error) {
            report(error.message());
        }
    });
}

}  // namespace corvella
