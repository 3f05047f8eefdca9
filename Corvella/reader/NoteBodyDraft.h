#pragma once

#include <QString>
#include <optional>

namespace corvella {

// The body as the reader edits it, tied to the stored body it was loaded from. While the user has not
// typed, it follows the stored body; it is written back only when it differs from what it was loaded
// from, so closing a reader never reverts a change made meanwhile ("Add to Note…", another machine).
class NoteBodyDraft {
public:
    void load(const QString& stored);
    // The stored body changed: an untouched draft takes it; an edited one keeps its text.
    void storedChanged(const QString& stored);
    void setText(const QString& text) { text_ = text; }
    // Takes back typing kept from an earlier reader: `text` typed over the stored body `base`.
    void restore(const QString& base, const QString& text) {
        base_ = base;
        text_ = text;
    }

    const QString& text() const { return text_; }
    const QString& base() const { return base_; }
    bool isEdited() const { return text_ != base_; }

    // The body to save given the stored one, or none when the user changed nothing. When both changed,
    // text added to the stored body after the base is kept after the draft, and any other change is
    // kept whole after the draft, so neither side is dropped.
    std::optional<QString> bodyToSave(const QString& stored) const;
    // After a save: the saved body is the new base and the draft.
    void saved(const QString& body) { base_ = text_ = body; }

private:
    QString base_;
    QString text_;
};

}  // namespace corvella
