#include "Corvella/intents/NoteEntity.h"

#include "Corvella/notes/LocalizedDates.h"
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

}  // namespace corvella
