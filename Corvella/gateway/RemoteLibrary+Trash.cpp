#include "Corvella/gateway/RemoteLibrary.h"

#include <QFileInfo>
#include <QSet>
#include <cmath>

namespace corvella::gateway {

namespace {

constexpr qint64 kTrashRetentionSeconds = 2'592'000;
constexpr qint64 kSecondsPerDay = 86'400;

bool isInNoteTrash(const JSONValue& note) {
    const auto* deleted = note.find(QStringLiteral("deletedAt"));
    return deleted && deleted->isTruthy();
}

JSONValue memberOrNull(const JSONValue& note, const char* key) {
    const auto* m = note.find(QString::fromLatin1(key));
    return m ? *m : JSONValue();
}

JSONValue titleOf(const JSONValue& note) {
    const auto* m = note.find(QStringLiteral("title"));
    return m ? *m : JSONValue(QString());
}

}  // namespace

qint64 RemoteLibrary::daysLeft(const QString& since) {
    const QDateTime moment = QDateTime::fromString(since, Qt::ISODate);
    if (!moment.isValid()) return 0;
    const qint64 elapsed = moment.secsTo(now());
    const qint64 remaining = kTrashRetentionSeconds - elapsed;
    const auto days = static_cast<qint64>(std::ceil(double(remaining) / double(kSecondsPerDay)));
    return days > 0 ? days : 0;
}

JSONValue RemoteLibrary::deleteNote(const QString& id) const {
    JSONValue n = readNote(id);
    if (!isInNoteTrash(n)) {
        const QString stamp = timestamp(now());
        if (auto* members = n.objectIf()) {
            members->insert_or_assign(QStringLiteral("deletedAt"), JSONValue(stamp));
            members->insert_or_assign(QStringLiteral("updatedAt"), JSONValue(stamp));
        }
        write(n, notePath(*uuidString(id)));
    }
    return JSONValue::object({{QStringLiteral("id"), memberOrNull(n, "id")},
                              {QStringLiteral("title"), titleOf(n)},
                              {QStringLiteral("deletedAt"), memberOrNull(n, "deletedAt")}});
}

JSONValue RemoteLibrary::restoreNote(const QString& id) const {
    JSONValue n = readNote(id);
    if (!isInNoteTrash(n)) {
        const auto* title = n.find(QStringLiteral("title"));
        const QString name = title && title->isString() ? *title->stringIf() : QStringLiteral("That note");
        throw LibraryError(quoted(name) + QStringLiteral(" is not in the Trash."));
    }
    auto* members = n.objectIf();
    if (members) members->erase(QStringLiteral("deletedAt"));
    QSet<QString> existing;
    const JSONValue spaceList = spaces();
    if (const auto* list = spaceList.arrayIf()) {
        for (const auto& space : *list)
            if (auto sid = uuidString(space.find(QStringLiteral("id")))) existing.insert(*sid);
    }
    const auto space = spaceID(n);
    if ((!space || !existing.contains(*space)) && members) {
        members->erase(QStringLiteral("spaceID"));
        members->erase(QStringLiteral("spaceIDs"));
    }
    write(n, notePath(*uuidString(id)));
    const auto kept = spaceID(n);
    return JSONValue::object({{QStringLiteral("id"), memberOrNull(n, "id")},
                              {QStringLiteral("title"), titleOf(n)},
                              {QStringLiteral("spaceID"), kept ? JSONValue(*kept) : JSONValue()}});
}

JSONValue RemoteLibrary::listTrash() const {
    std::vector<JSONValue> entries;
    for (const auto& record : noteRecords()) {
        const JSONValue& n = *record;
        const auto* id = n.find(QStringLiteral("id"));
        const auto* deleted = n.find(QStringLiteral("deletedAt"));
        if (!id || !id->isTruthy() || !deleted || !deleted->isString()) continue;
        const auto* audio = n.find(QStringLiteral("audioFileName"));
        entries.push_back(JSONValue::object({
            {QStringLiteral("id"), *id},
            {QStringLiteral("title"), titleOf(n)},
            {QStringLiteral("kind"), memberOrNull(n, "kind")},
            {QStringLiteral("deletedAt"), *deleted},
            {QStringLiteral("daysLeft"), daysLeft(*deleted->stringIf())},
            {QStringLiteral("hasRecording"), audio && audio->isTruthy()},
        }));
    }
    return JSONValue(stableSorted(std::move(entries), [](const JSONValue& a, const JSONValue& b) {
        return b.stringMember(QStringLiteral("deletedAt")) < a.stringMember(QStringLiteral("deletedAt"));
    }));
}

JSONValue RemoteLibrary::purgeNote(const QString& id) const {
    const JSONValue n = readNote(id);
    if (!isInNoteTrash(n)) throw LibraryError(QStringLiteral("Move it to the Trash first."));
    discard(QFileInfo(notePath(*uuidString(id))).absolutePath());
    return JSONValue::object({{QStringLiteral("id"), memberOrNull(n, "id")},
                              {QStringLiteral("title"), titleOf(n)},
                              {QStringLiteral("purged"), true}});
}

JSONValue RemoteLibrary::emptyTrash() const {
    JSONValue::Array purged;
    const JSONValue entries = listTrash();
    for (const auto& entry : *entries.arrayIf()) {
        const auto* id = entry.find(QStringLiteral("id"));
        if (!id || !id->isString()) continue;
        purged.push_back(memberOrNull(purgeNote(*id->stringIf()), "id"));
    }
    return JSONValue::object({{QStringLiteral("purged"), JSONValue(std::move(purged))}});
}

}  // namespace corvella::gateway
