#include "Corvella/notelist/NoteDay.h"

#include <QCoreApplication>
#include <array>

namespace corvella {

QString NoteDay::title(Bucket bucket) {
    switch (bucket) {
        case Bucket::pinned:
            return QCoreApplication::translate("NoteDay", "Pinned");
        case Bucket::today:
            return QCoreApplication::translate("NoteDay", "Today");
        case Bucket::yesterday:
            return QCoreApplication::translate("NoteDay", "Yesterday");
        case Bucket::week:
            return QCoreApplication::translate("NoteDay", "This week");
        case Bucket::month:
            return QCoreApplication::translate("NoteDay", "This month");
        case Bucket::earlier:
            return QCoreApplication::translate("NoteDay", "Earlier");
    }
    return {};
}

std::optional<NoteDay::Bucket> NoteDay::bucketFromRaw(int raw) {
    if (raw < 0 || raw > 5) return std::nullopt;
    return static_cast<Bucket>(raw);
}

QList<NoteDay> NoteDay::group(const QList<const Note*>& notes, const QDateTime& now, const QTimeZone& zone) {
    // The starts of the days that bound each bucket, as instants: one comparison per note instead of a
    // calendar computation, and still in calendar days because each bound is a local start of day.
    const QDate today = now.toTimeZone(zone).date();
    auto startOf = [&](qint64 daysBack) {
        return QDateTime(today.addDays(-daysBack), QTime(0, 0), zone).toMSecsSinceEpoch();
    };
    const qint64 todayStart = startOf(0), yesterdayStart = startOf(1), weekStart = startOf(6), monthStart = startOf(30);

    std::array<QList<const Note*>, 6> buckets;
    for (const Note* note : notes) {
        Bucket bucket = Bucket::earlier;
        if (note->starred) {
            bucket = Bucket::pinned;
        } else if (note->createdAt.isValid()) {
            const qint64 at = note->createdAt.toMSecsSinceEpoch();
            if (at >= todayStart)
                bucket = Bucket::today;
            else if (at >= yesterdayStart)
                bucket = Bucket::yesterday;
            else if (at >= weekStart)
                bucket = Bucket::week;
            else if (at >= monthStart)
                bucket = Bucket::month;
        }
        buckets[static_cast<size_t>(bucket)].append(note);
    }
    QList<NoteDay> days;
    for (Bucket bucket : allBuckets)
        if (auto& list = buckets[static_cast<size_t>(bucket)]; !list.isEmpty()) days.append({bucket, std::move(list)});
    return days;
}

}  // namespace corvella
