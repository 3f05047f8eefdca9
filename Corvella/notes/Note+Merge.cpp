#include "Corvella/notes/Note.h"

#include <QSet>

namespace corvella {

namespace {

// The base's items, then the other's items whose id has not appeared yet.
template <typename T>
QList<T> unionById(const QList<T>& base, const QList<T>& other) {
    QList<T> out = base;
    QSet<QUuid> seen;
    for (const T& item : base) seen.insert(item.id);
    for (const T& item : other)
        if (!seen.contains(item.id)) {
            seen.insert(item.id);
            out.append(item);
        }
    return out;
}

}  // namespace

Note Note::merge(const Note& first, const Note& second) {
    const bool firstIsBase = first.updatedAt >= second.updatedAt;
    const Note& base = firstIsBase ? first : second;
    const Note& other = firstIsBase ? second : first;
    Note result = base;
    result.updatedAt = std::max(first.updatedAt, second.updatedAt);
    result.starred = first.starred || second.starred;
    for (auto it = other.keptParts.begin(); it != other.keptParts.end(); ++it)
        if (!result.keptParts.contains(it.key())) result.keptParts.insert(it.key(), it.value());
    for (auto it = other.otherMembers.begin(); it != other.otherMembers.end(); ++it)
        if (!result.otherMembers.contains(it.key())) result.otherMembers.insert(it.key(), it.value());
    if (!result.audioFileName) result.audioFileName = other.audioFileName;
    result.highlights = unionById(base.highlights, other.highlights);
    result.exchanges = unionById(base.exchanges, other.exchanges);
    if (base.source || other.source) {
        NoteSource source = base.source ? *base.source : *other.source;
        QStringList names = base.source ? base.source->attachmentNames : QStringList();
        if (other.source) {
            // Looked up in a set: a list search per name grows with the square of a long list.
            QSet<QString> seen(names.cbegin(), names.cend());
            for (const QString& name : other.source->attachmentNames)
                if (!seen.contains(name)) {
                    seen.insert(name);
                    names.append(name);
                }
        }
        source.attachmentNames = std::move(names);
        result.source = source;
    }
    return result;
}

}  // namespace corvella
