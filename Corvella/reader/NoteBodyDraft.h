#pragma once

#include "Corvella/notes/NoteVersions.h"

#include <QString>
#include <optional>

namespace corvella {

// The body as the reader edits it, tied to the stored body it grew from. While the user has not typed, it
// follows the stored body; typed, it is merged with each stored body that comes (`merge3`), which it then
// grows from. It is written back only when it differs from what it grew from, so closing a reader never
// reverts a change made meanwhile ("Add to Note…", another machine).
class NoteBodyDraft {
public:
    void load(const QString& stored);
    // The three versions the stored body `stored` meets the typing in when only a merge tells what comes of
    // them (the typing's base, the typing, `stored`); none when the draft takes it, or keeps itself, as it is.
    struct Meeting {
        QString ancestor, mine, theirs;
    };
    std::optional<Meeting> meeting(const QString& stored) const;
    // The stored body changed: an untouched draft takes it; an edited one is merged with it. False where
    // the two changed the same words differently: the draft is left as it was, for the reader to show both.
    // `merged`: the merge of `meeting(stored)`, when it has one and it is known (else merged here).
    bool storedChanged(const QString& stored, const std::optional<MergedText>& merged = std::nullopt);
    void setText(const QString& text) { text_ = text; }
    // Takes back typing kept from an earlier reader: `text` typed over the stored body `base`.
    void restore(const QString& base, const QString& text) {
        base_ = base;
        text_ = text;
    }

    const QString& text() const { return text_; }
    const QString& base() const { return base_; }
    bool isEdited() const { return text_ != base_; }

    // The body to save given the stored one: the typing merged with it, not clean where both changed the
    // same words differently; none when the user changed nothing.
    std::optional<MergedText> bodyToSave(const QString& stored,
                                         const std::optional<MergedText>& merged = std::nullopt) const;
    // After a save: the saved body is the new base and the draft.
    void saved(const QString& body) { base_ = text_ = body; }

private:
    QString base_;
    QString text_;
};

}  // namespace corvella
