#pragma once

#include <QHash>
#include <QList>
#include <QSet>
#include <QUuid>

namespace corvella {

// Folds a conflicting copy of the Spaces list into the held one: a Space present in both is taken from
// the copy with the strictly later `updatedAt` (ties keep the held one), then the Spaces only the other
// list has are appended in its order. Nothing is removed or re-sorted. Works on any record with `id`
// and `updatedAt`. A repeated id in the other list counts once, its first occurrence.
template <typename SpaceT>
QList<SpaceT> mergeSpaceLists(const QList<SpaceT>& held, const QList<SpaceT>& other) {
    QHash<QUuid, qsizetype> otherIndex;
    for (qsizetype i = 0; i < other.size(); ++i)
        if (!otherIndex.contains(other[i].id)) otherIndex.insert(other[i].id, i);
    QList<SpaceT> out;
    out.reserve(held.size() + other.size());
    QSet<QUuid> heldIds;
    for (const SpaceT& space : held) {
        heldIds.insert(space.id);
        const auto it = otherIndex.constFind(space.id);
        if (it != otherIndex.constEnd() && other[*it].updatedAt > space.updatedAt)
            out.append(other[*it]);
        else
            out.append(space);
    }
    for (const SpaceT& space : other) {
        if (heldIds.contains(space.id)) continue;
        heldIds.insert(space.id);
        out.append(space);
    }
    return out;
}

}  // namespace corvella
