#pragma once

#include "Corvella/notes/Note.h"

#include <functional>

namespace corvella {

// How a card or row is arranged: a tile of the grid, or a list row.
enum class NoteLayout { card, row };

// `countWordsBesideLinks` of a note's body, or none while it is being counted.
using BodyWords = std::function<std::optional<qsizetype>(const Note&)>;

// The texts of a note's mark: what kind of note it is and how long it is.
struct NoteMark {
    QString systemImage;
    QString tag;
    QString kind;
    std::optional<QString> length;
    std::optional<QString> spokenLength;

    // `hasPicture`: the card shows a picture; `fileNames`: the files it lists (only emptiness counts);
    // `bodyWords`: where the body's words are counted, in place when none. A body still being counted
    // has no length yet.
    static NoteMark make(const Note& note, bool hasPicture, const QStringList& fileNames,
                         const BodyWords& bodyWords = {});
    bool operator==(const NoteMark&) const = default;
};

// Whole seconds written out in wide units of the current locale, zero units left out ("1 hour, 2 minutes").
QString spokenDuration(qint64 seconds);

}  // namespace corvella
