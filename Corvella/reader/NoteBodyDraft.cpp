#include "Corvella/reader/NoteBodyDraft.h"

namespace corvella {

void NoteBodyDraft::load(const QString& stored) {
    base_ = stored;
    text_ = stored;
}

std::optional<NoteBodyDraft::Meeting> NoteBodyDraft::meeting(const QString& stored) const {
    if (!isEdited() || stored == base_ || stored == text_) return std::nullopt;
    return Meeting{base_, text_, stored};
}

bool NoteBodyDraft::storedChanged(const QString& stored, const std::optional<MergedText>& known) {
    if (!meeting(stored)) {
        if (!isEdited()) text_ = stored;
        base_ = stored;
        return true;
    }
    const MergedText merged = known ? *known : merge3(base_, text_, stored);
    if (!merged.clean) return false;
    // The typing now grows from the version it was merged with.
    base_ = stored;
    text_ = merged.text;
    return true;
}

std::optional<MergedText> NoteBodyDraft::bodyToSave(const QString& stored, const std::optional<MergedText>& known) const {
    if (!isEdited() || text_ == stored) return std::nullopt;
    if (!meeting(stored)) return MergedText{text_, true};
    return known ? *known : merge3(base_, text_, stored);
}

}  // namespace corvella
