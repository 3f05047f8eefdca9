#pragma once

#include "Corvella/notes/Note.h"

#include <QSet>
#include <functional>

namespace corvella {

// The notes the window has already brought back, so that every note returns once before any
// returns twice; starred and long-untouched notes come back more often.
struct Rediscovery {
    QSet<QUuid> shown;

    // `random` gives a number in [0, 1).
    std::optional<QUuid> pick(const QList<Note>& notes, const QDateTime& now, const std::function<double()>& random);
    static double weight(const Note& note, const QDateTime& now);
};

}  // namespace corvella
