#include "Corvella/reader/NoteBodyDraft.h"

namespace corvella {

void NoteBodyDraft::load(const QString& stored) {
    base_ = stored;
    text_ = stored;
}

bool NoteBodyDraft::storedChanged(const QString& stored) {
    if (!isEdited()) text_ = stored;
    if (stored == base_ || stored == text_ || !isEdited()) {
        base_ = stored;
        return true;
    }
    const MergedText merged = merge3(base_, text_, stored);
    if (!merged.clean) return false;
    // The typing now grows from the version it was merged with.
    base_ = stored;
    text_ = merged.text;
    return true;
}

std::optional<MergedText> NoteBodyDraft::bodyToSave(const QString& stored) const {
    if (!isEdited() || text_ == stored) return std::nullopt;
    return merge3(base_, text_, stored);
}

}  // namespace corvella
