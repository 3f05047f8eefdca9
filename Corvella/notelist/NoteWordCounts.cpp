#include "Corvella/notelist/NoteWordCounts.h"

#include "Corvella/library/NotesLibrary.h"
#include "Corvella/notes/NoteWords.h"
#include "Corvella/notes/SharedBuffers.h"
#include "TessalineUtils/LongJobs.h"

#include <QPointer>
#include <QThreadPool>

namespace corvella {

NoteWordCounts& NoteWordCounts::of(NotesLibrary& library) {
    if (auto* own = library.findChild<NoteWordCounts*>(QString(), Qt::FindDirectChildrenOnly)) return *own;
    return *new NoteWordCounts(library, [](QStringView text) { return countWordsBesideLinks(text); });
}

NoteWordCounts::NoteWordCounts(NotesLibrary& library, Count count)
    : QObject(&library), library_(library), count_(std::move(count)) {
    connect(&library_, &NotesLibrary::notesChanged, this, &NoteWordCounts::forgetGone);
}

std::optional<qsizetype> NoteWordCounts::wordsOf(const Note& note) {
    if (auto held = byNote_.constFind(note.id); held != byNote_.cend() && sameBuffer(held->body, note.body))
        return held->words;  // none while its count is on the way
    if (note.body.size() <= countedInPlace) {
        const qsizetype words = count_(note.body);
        byNote_.insert(note.id, {note.body, words});
        return words;
    }
    byNote_.insert(note.id, {note.body, std::nullopt});
    QPointer<NoteWordCounts> self(this);
    tessaline::backgroundJobs().start([self, count = count_, id = note.id, body = note.body] {
        tessaline::asLongJob();
        const qsizetype words = count(body);
        tessaline::postToApplication([self, id, body, words] {
            if (self) self->arrived(id, body, words);
        });
    });
    return std::nullopt;
}

void NoteWordCounts::arrived(const QUuid& noteID, const QString& body, qsizetype words) {
    // A version the note no longer has, or a note gone, keeps nothing.
    const auto held = byNote_.find(noteID);
    if (held == byNote_.end() || !sameBuffer(held->body, body)) return;
    held->words = words;
    emit counted(noteID);
}

void NoteWordCounts::forgetGone() {
    if (byNote_.isEmpty()) return;
    // The copies held keep a version's text alive: those of notes gone or changed go.
    QHash<QUuid, Entry> kept;
    for (const Note& note : library_.notes())
        if (auto held = byNote_.constFind(note.id); held != byNote_.cend() && sameBuffer(held->body, note.body))
            kept.insert(note.id, *held);
    byNote_ = std::move(kept);
}

}  // namespace corvella

#include "moc_NoteWordCounts.cpp"
