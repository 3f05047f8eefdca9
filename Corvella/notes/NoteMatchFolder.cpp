#include "Corvella/notes/NoteMatchFolder.h"

#include "TessalineUtils/LongJobs.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThreadPool>

namespace corvella {

bool NoteMatchFolder::follow(const QList<Note>& notes, qsizetype inPlace) {
    wanted_ = notes;
    if (cache_.foldsWithin(notes, inPlace)) {
        cache_.update(notes);
        return true;
    }
    prepare(notes);
    return false;
}

void NoteMatchFolder::prepare(const QList<Note>& notes) {
    wanted_ = notes;
    if (folding_ || cache_.isCurrentFor(notes)) return;
    folding_ = true;
    QPointer<NoteMatchFolder> self(this);
    tessaline::backgroundJobs().start([self, cache = cache_, notes = QList<Note>(notes)]() mutable {
        tessaline::asLongJob();
        cache.update(notes);
        notes = {};
        // Back on the owner's thread, where `self` can be asked whether it still exists.
        tessaline::postToApplication([self, cache = std::move(cache)]() mutable {
            if (self) self->adopt(std::move(cache));
        });
    });
}

void NoteMatchFolder::adopt(NoteMatchCache made) {
    folding_ = false;
    if (cache_.isCurrentFor(wanted_)) return;  // folded in place meanwhile
    const bool current = made.isCurrentFor(wanted_);
    cache_ = std::move(made);
    if (!current) {
        prepare(wanted_);  // the list changed meanwhile: fold the new one (mostly reused)
        return;
    }
    wanted_ = {};
    emit folded();
}

}  // namespace corvella

#include "moc_NoteMatchFolder.cpp"
