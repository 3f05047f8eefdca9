#include "Corvella/library/NotesLibrary.h"
#include "Corvella/library/NotesLibraryLog.h"

#include <algorithm>

namespace corvella {

void NotesLibrary::tellKeptBeside(const QUuid& note, const QUuid& beside) {
    if (std::ranges::any_of(keptBeside_, [&](const KeptBeside& kept) { return kept.beside == beside; })) return;
    qCInfo(notesLibraryLog, "a version of note %s that could not be merged with its file is in note %s beside it",
           qUtf8Printable(note.toString(QUuid::WithoutBraces).toUpper()),
           qUtf8Printable(beside.toString(QUuid::WithoutBraces).toUpper()));
    keptBeside_.append({note, beside});
    emit keptBesideChanged();
}

void NotesLibrary::forgetKeptBeside(const QUuid& beside) {
    if (keptBeside_.removeIf([&](const KeptBeside& kept) { return kept.beside == beside; }) > 0)
        emit keptBesideChanged();
}

QList<NotesLibrary::KeptBeside> NotesLibrary::keptBesideIn(const RecordChanges<Note>& read, const QSet<QUuid>& known) {
    QList<KeptBeside> kept;
    for (auto it = read.begin(); it != read.end(); ++it)
        if (it->besideOf && !known.contains(it.key())) kept.append({*it->besideOf, it.key()});
    return kept;
}

}  // namespace corvella
