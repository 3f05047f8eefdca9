#include "Corvella/reader/NoteBodyDraft.h"

#include "Corvella/reader/KeptTyping.h"

namespace corvella {

void NoteBodyDraft::load(const QString& stored) {
    base_ = stored;
    text_ = stored;
}

void NoteBodyDraft::storedChanged(const QString& stored) {
    if (!isEdited()) text_ = stored;
    if (!isEdited() || stored == text_) base_ = stored;
}

std::optional<QString> NoteBodyDraft::bodyToSave(const QString& stored) const {
    if (!isEdited() || text_ == stored) return std::nullopt;
    return mergeTypedBody(base_, text_, stored);
}

}  // namespace corvella
