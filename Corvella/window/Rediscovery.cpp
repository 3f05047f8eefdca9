#include "Corvella/window/Rediscovery.h"

namespace corvella {

double Rediscovery::weight(const Note& note, const QDateTime& now) {
    const double age = double(note.updatedAt.msecsTo(now)) / 1000.0;
    const double ageFactor = age >= 0 ? 1 + std::min(age / 2'592'000.0, 3.0) : 1.0;
    return (note.starred ? 3.0 : 1.0) * ageFactor;
}

std::optional<QUuid> Rediscovery::pick(const QList<Note>& notes, const QDateTime& now,
                                       const std::function<double()>& random) {
    if (notes.isEmpty()) return std::nullopt;
    QList<const Note*> candidates;
    for (const Note& note : notes)
        if (!shown.contains(note.id)) candidates.append(&note);
    if (candidates.isEmpty()) {
        shown.clear();
        for (const Note& note : notes) candidates.append(&note);
    }
    double sum = 0;
    for (const Note* note : candidates) sum += weight(*note, now);
    double r = random() * std::max(sum, 1.0);
    const Note* picked = candidates.last();
    for (const Note* note : candidates) {
        r -= weight(*note, now);
        if (r < 0) {
            picked = note;
            break;
        }
    }
    shown.insert(picked->id);
    return picked->id;
}

}  // namespace corvella
