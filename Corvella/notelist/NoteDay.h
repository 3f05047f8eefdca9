#pragma once

#include "Corvella/notes/Note.h"

#include <QTimeZone>

namespace corvella {

// One section of a note list: pinned notes, then notes by calendar days back from today.
struct NoteDay {
    enum class Bucket { pinned = 0, today, yesterday, week, month, earlier };
    static constexpr Bucket allBuckets[] = {Bucket::pinned, Bucket::today, Bucket::yesterday,
                                            Bucket::week,   Bucket::month, Bucket::earlier};

    Bucket bucket = Bucket::today;
    // Never empty; in the order they were given. They point into the list that was grouped.
    QList<const Note*> notes;

    static QString title(Bucket bucket);
    static std::optional<Bucket> bucketFromRaw(int raw);

    // Day distances are whole calendar days in `zone`, so a daylight-saving change does not move a note.
    static QList<NoteDay> group(const QList<const Note*>& notes, const QDateTime& now,
                                const QTimeZone& zone = QTimeZone::systemTimeZone());
};

}  // namespace corvella
