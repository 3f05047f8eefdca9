#include "Corvella/library/NotesLibrary.h"

#include <algorithm>
#include <cmath>

namespace corvella {

namespace {
bool newerFirst(const Note& a, const Note& b) {
    return a.createdAt > b.createdAt;
}
}  // namespace

void NotesLibrary::sortByCreation(QList<Note>& notes) {
    std::stable_sort(notes.begin(), notes.end(), newerFirst);
}

void NotesLibrary::insertByCreation(QList<Note>& notes, const Note& note) {
    if (!std::is_sorted(notes.cbegin(), notes.cend(), newerFirst)) {
        notes.prepend(note);
        sortByCreation(notes);
        return;
    }
    // Before the notes made at the same moment, as prepending and a stable sort put it.
    const auto at = std::partition_point(notes.cbegin(), notes.cend(),
                                         [&](const Note& held) { return newerFirst(held, note); });
    notes.insert(at - notes.cbegin(), note);
}

void NotesLibrary::sortByTrashDate(QList<Note>& notes) {
    // A note without a deletion date counts as deleted at the earliest time: it goes last.
    std::stable_sort(notes.begin(), notes.end(), [](const Note& a, const Note& b) {
        if (!a.deletedAt) return false;
        if (!b.deletedAt) return true;
        return *a.deletedAt > *b.deletedAt;
    });
}

QList<Space> NotesLibrary::mergedSpaces(const QList<Space>& current, const QList<Space>& incoming) {
    QSet<QUuid> incomingIds;
    for (const Space& space : incoming) incomingIds.insert(space.id);
    QList<Space> merged = incoming;
    for (const Space& space : current)
        if (!incomingIds.contains(space.id)) merged.append(space);
    sortSpaces(merged);
    return merged;
}

int NotesLibrary::daysLeftInTrash(const Note& note, const QDateTime& now) {
    if (!note.deletedAt) return 0;
    const double elapsed = note.deletedAt->msecsTo(now) / 1000.0;
    const double days = std::ceil((double(trashRetentionSeconds) - elapsed) / 86'400.0);
    return days < 0 ? 0 : int(days);
}

}  // namespace corvella
