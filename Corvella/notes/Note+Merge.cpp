#include "Corvella/notes/Note.h"

#include "Corvella/notes/NoteVersions.h"

#include <QCoreApplication>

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

Note::ConflictMet Note::meetConflictCopy(const Note& file, const Note& copy, const std::optional<Note>& held) {
    ConflictMet met{merge(file, copy), std::nullopt};
    // A version held that equals one side is not known to be where the other grew from (each computer
    // last wrote its own side): merged against it, the other side would replace that side's change whole.
    const auto meet = [&held](const QString& ancestor, const QString& fileText,
                              const QString& copyText) -> std::optional<QString> {
        if (fileText == copyText) return fileText;
        if (!held || ancestor == fileText || ancestor == copyText) return std::nullopt;
        const MergedText merged = merge3(ancestor, copyText, fileText);
        return merged.clean ? std::optional(merged.text) : std::nullopt;
    };
    const std::optional<QString> title = meet(held ? held->title : QString(), file.title, copy.title);
    const std::optional<QString> body = meet(held ? held->body : QString(), file.body, copy.body);
    met.note.title = title.value_or(file.title);
    met.note.body = body.value_or(file.body);
    if (!title || !body) met.beside = noteBeside(file, BesideText::otherVersion, copy.title, copy.body);
    return met;
}

Note noteBeside(const Note& note, BesideText holds, const QString& title, const QString& body,
                const QStringList& comments) {
    Note beside;
    beside.id = QUuid::createUuidV5(note.id, versionDigest(title + u'\n' + body + comments.join(u'\n')));
    beside.kind = note.kind;
    beside.spaceID = note.spaceID;
    const QString named = title.trimmed().isEmpty() ? note.title : title.trimmed();
    // Typing is the user's own; another version may be anyone's, this computer's included, so it says no more.
    beside.title = holds == BesideText::typing ? QCoreApplication::translate("Note", "%1 (your typing)").arg(named)
                                               : QCoreApplication::translate("Note", "%1 (other version)").arg(named);
    beside.body = body;
    for (const QString& comment : comments)
        if (!comment.trimmed().isEmpty()) beside.body += QStringLiteral("\n\n") + comment.trimmed();
    beside.createdAt = beside.updatedAt = QDateTime::currentDateTimeUtc();
    return beside;
}

}  // namespace corvella
