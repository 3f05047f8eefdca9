#include "Corvella/reader/KeptTyping.h"

#include "Corvella/library/NotesLibrary.h"
#include "Corvella/notes/Note.h"
#include "TessalineUtils/Logging.h"

#include <QUuid>

CORVELLA_LOG(lcKeptTyping, "KeptTyping")

namespace corvella {

QString keptCommentBase(const Note& note, const QString& highlightID) {
    const QUuid wanted = QUuid::fromString(highlightID);
    for (const Highlight& h : note.highlights)
        if (h.id == wanted) return h.comment.value_or(QString());
    return {};
}

KeptTypingFit putKeptTypingBack(Note& note, const NoteDraftKeeper::Kept& kept) {
    Note typed = note;
    bool changed = false;
    // Each part either is in the note already or was typed over what the note still holds; one part
    // changed since leaves the whole draft to the reader, which shows what it merged.
    if (kept.text != note.body) {
        if (kept.base != note.body) return KeptTypingFit::changedSince;
        typed.body = kept.text;
        changed = true;
    }
    if (kept.title && kept.title->text.trimmed() != note.title) {
        if (kept.title->base != note.title) return KeptTypingFit::changedSince;
        typed.title = kept.title->text.trimmed();
        changed = true;
    }
    for (auto it = kept.comments.begin(); it != kept.comments.end(); ++it) {
        const QUuid id = QUuid::fromString(it.key());
        for (Highlight& h : typed.highlights) {
            if (h.id != id) continue;
            const QString now = h.comment.value_or(QString());
            const QString text = it->text.trimmed();
            if (text == now.trimmed()) continue;
            if (it->base.trimmed() != now.trimmed()) return KeptTypingFit::changedSince;
            h.comment = text.isEmpty() ? std::nullopt : std::optional<QString>(text);
            changed = true;
        }
    }
    if (!changed) return KeptTypingFit::alreadyIn;
    note = std::move(typed);
    return KeptTypingFit::putBack;
}

int restoreKeptTyping(NotesLibrary& library) {
    int saved = 0;
    for (const QUuid& id : NoteDraftKeeper::keptNotes()) {
        std::optional<Note> note = library.lookupNote(id);
        // Read once: what is applied and what is removed once it is saved are the same bytes, whatever a
        // reader writes meanwhile.
        const std::optional<NoteDraftKeeper::Kept> kept = NoteDraftKeeper::read(id);
        if (!note || !kept) continue;
        switch (putKeptTypingBack(*note, *kept)) {
            case KeptTypingFit::changedSince:
                qCInfo(lcKeptTyping, "a draft waits for its note to open: the note changed since");
                break;
            case KeptTypingFit::alreadyIn:
                NoteDraftKeeper::removeIfStill(id, kept->written);
                break;
            case KeptTypingFit::putBack:
                library.saveNote(*note, true);
                // Only once the note is on disk: a write that fails (the folder still full) keeps it.
                library.afterNoteWrite(id, [id, written = kept->written] { NoteDraftKeeper::removeIfStill(id, written); });
                ++saved;
                break;
        }
    }
    return saved;
}

}  // namespace corvella
