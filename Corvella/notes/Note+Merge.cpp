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

namespace {

// One part (a title, a body) of two versions met against the version both grew from (none: not known).
// None where the merge cannot place both changes.
std::optional<QString> meetPart(const std::optional<QString>& ancestor, const QString& mine, const QString& theirs) {
    if (mine == theirs) return theirs;
    if (!ancestor) return std::nullopt;
    // Only one side changed: nothing to merge (and a long body is not compared again word by word).
    if (*ancestor == theirs) return mine;
    if (*ancestor == mine) return theirs;
    const MergedText merged = merge3(*ancestor, mine, theirs);
    return merged.clean ? std::optional(merged.text) : std::nullopt;
}

// Where the version both grew from is known for a part: `held`'s text, unless the rule for conflict copies
// holds (`sideMayBeHeld` false) and it equals one side, which is then not known to be where the other grew from.
std::optional<QString> grownFrom(const std::optional<QString>& held, const QString& mine, const QString& theirs,
                                 bool sideMayBeHeld) {
    if (!held || (!sideMayBeHeld && (*held == mine || *held == theirs))) return std::nullopt;
    return held;
}

std::optional<QString> commentOf(const Note& note, const QUuid& highlight) {
    for (const Highlight& h : note.highlights)
        if (h.id == highlight) return h.comment.value_or(QString());
    return std::nullopt;
}

// Title, body and the comment of each highlight both hold, met three ways; the rest is `folded`'s.
Note::ConflictMet meetParts(Note folded, const std::optional<Note>& ancestor, bool sideMayBeHeld, BesideText holds,
                            const Note& mine, const Note& theirs) {
    const auto meetText = [&](const std::optional<QString>& held, const QString& m, const QString& t) {
        const std::optional<QString> from = grownFrom(held, m, t, sideMayBeHeld);
        const std::optional<QString> met = meetPart(from, m, t);
        // A version held need not be where a conflict copy (or the file) grew from: a word it holds that one
        // side lacks may be one that side never had, not one it took out. Merged so, only where neither side's
        // words go; else the copy stands beside.
        if (met && from && !sideMayBeHeld && !(keepsWords(m, *met) && keepsWords(t, *met)))
            return std::optional<QString>();
        return met;
    };
    const std::optional<QString> title =
        meetText(ancestor ? std::optional(ancestor->title) : std::nullopt, mine.title, theirs.title);
    const std::optional<QString> body =
        meetText(ancestor ? std::optional(ancestor->body) : std::nullopt, mine.body, theirs.body);
    folded.title = title.value_or(theirs.title);
    folded.body = body.value_or(theirs.body);
    QStringList commentsBeside;
    for (Highlight& h : folded.highlights) {
        const std::optional<QString> m = commentOf(mine, h.id), t = commentOf(theirs, h.id);
        if (!m || !t) continue;
        const std::optional<QString> comment = meetText(ancestor ? commentOf(*ancestor, h.id) : std::nullopt, *m, *t);
        if (!comment) commentsBeside << *m;
        const QString kept = comment.value_or(*t);
        h.comment = kept.isEmpty() ? std::nullopt : std::optional(kept);
    }
    Note::ConflictMet met{std::move(folded), std::nullopt};
    if (!title || !body)
        met.beside = noteBeside(theirs, holds, mine.title, mine.body, commentsBeside);
    else if (!commentsBeside.isEmpty())
        met.beside = noteBeside(theirs, holds, mine.title, commentsBeside.takeFirst(), commentsBeside);
    return met;
}

}  // namespace

Note::ConflictMet Note::meetConflictCopy(const Note& file, const Note& copy, const std::optional<Note>& held) {
    // A version held that equals one side is not known to be where the other grew from (each computer
    // last wrote its own side): merged against it, the other side would replace that side's change whole.
    return meetParts(merge(file, copy), held, false, BesideText::otherVersion, copy, file);
}

Note::ConflictMet Note::meet(const std::optional<Note>& ancestor, const Note& mine, const Note& theirs) {
    return meetParts(merge(mine, theirs), ancestor, true, BesideText::typing, mine, theirs);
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
