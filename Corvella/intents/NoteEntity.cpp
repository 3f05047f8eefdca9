#include "Corvella/intents/NoteEntity.h"

#include "Corvella/notes/LocalizedDates.h"
#include "Corvella/notes/NoteMatching.h"
#include "TessalineUtils/LongJobs.h"

#include <QSet>
#include <QtConcurrent>
#include <algorithm>

#include <qcoro/qcorofuture.h>

namespace corvella {

namespace {
QList<NoteEntity> noteEntitiesOf(const QList<const Note*>& notes) {
    QList<NoteEntity> out;
    out.reserve(notes.size());
    for (const Note* note : notes) out << NoteEntity::fromNote(*note);
    return out;
}

void sortNewestFirst(QList<const Note*>& notes) {
    std::ranges::stable_sort(notes, [](const Note* a, const Note* b) { return a->createdAt > b->createdAt; });
}
}  // namespace

NoteEntity NoteEntity::fromNote(const Note& note) {
    return {note.id, note.title, note.createdAt};
}

QString NoteEntity::subtitle() const {
    return LocalizedDates::withSkeleton(createdAt, QStringLiteral("yMMMd"));
}

QList<NoteEntity> NoteEntityQuery::matching(const QList<Note>& notes, const QString& text) {
    QList<const Note*> kept;
    for (const Note& note : notes)
        if (note.matches(text)) kept << &note;
    sortNewestFirst(kept);
    return noteEntitiesOf(kept);
}

QList<NoteEntity> NoteEntityQuery::matchingEvery(const QList<Note>& notes, const QStringList& words) {
    // Folded once; a word inside another word is found wherever that one is.
    QStringList sought;
    for (const QString& word : words) sought << foldedForMatching(word);
    std::ranges::sort(sought, [](const QString& a, const QString& b) { return a.size() > b.size(); });
    QStringList needed;
    for (const QString& word : std::as_const(sought))
        if (!word.isEmpty() && std::ranges::none_of(needed, [&](const QString& kept) { return kept.contains(word); }))
            needed << word;
    QList<const Note*> kept;
    for (const Note& note : notes) {
        if (needed.isEmpty()) {
            kept << &note;
            continue;
        }
        // A word holds no line break, so it is found in the whole text only where `Note::matches` finds it.
        const QString text = foldedForMatching(note.searchableText());
        if (std::ranges::all_of(needed, [&](const QString& word) { return text.contains(word); })) kept << &note;
    }
    sortNewestFirst(kept);
    return noteEntitiesOf(kept);
}

QStringList NoteEntityQuery::wordsOf(const QString& text) {
    QStringList words;
    qsizetype start = -1;
    for (qsizetype i = 0; i <= text.size(); ++i) {
        const bool space = i == text.size() || text[i].isSpace();
        if (!space && start < 0) start = i;
        if (space && start >= 0) {
            words << text.sliced(start, i - start);
            start = -1;
        }
    }
    return words;
}

QCoro::Task<QList<NoteEntity>> NoteEntityQuery::entitiesFor(QList<QUuid> ids) const {
    const QList<Note> notes = readNotes_();
    auto work = [notes, ids] {
        const QSet<QUuid> wanted(ids.cbegin(), ids.cend());
        QList<const Note*> kept;
        for (const Note& note : notes)
            if (wanted.contains(note.id)) kept << &note;
        return noteEntitiesOf(kept);
    };
    auto running = QtConcurrent::run(&tessaline::longJobs(), work);
    co_return co_await std::move(running);
}

QCoro::Task<QList<NoteEntity>> NoteEntityQuery::entitiesMatching(QString text) const {
    const QList<Note> notes = readNotes_();
    auto running = QtConcurrent::run(&tessaline::longJobs(), [notes, text] { return matching(notes, text); });
    co_return co_await std::move(running);
}

QCoro::Task<QList<NoteEntity>> NoteEntityQuery::entitiesMatchingEvery(QStringList words) const {
    const QList<Note> notes = readNotes_();
    auto running = QtConcurrent::run(&tessaline::longJobs(), [notes, words] { return matchingEvery(notes, words); });
    co_return co_await std::move(running);
}

}  // namespace corvella
