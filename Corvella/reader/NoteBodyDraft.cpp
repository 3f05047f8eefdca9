#include "Corvella/reader/NoteBodyDraft.h"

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
    if (stored == base_) return text_;
    if (stored.startsWith(base_)) return text_ + stored.mid(base_.size());
    if (text_.isEmpty()) return stored;
    return text_ + QStringLiteral("\n\n") + stored;
}

}  // namespace corvella
