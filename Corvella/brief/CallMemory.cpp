#include "Corvella/brief/CallMemory.h"

#include "Corvella/brief/CallContext.h"
#include "Corvella/notes/RecordCoders.h"
#include "TessalineUtils/Logging.h"
#include "TessalineUtils/SafeFiles.h"

#include <QCryptographicHash>
#include <QFile>
#include <QSet>
#include <algorithm>

CORVELLA_LOG(lcCallMemoryStore, "CallMemoryStore")

namespace corvella {

QStringList CallMemory::keys(const std::optional<QString>& eventID, const QStringList& attendeeAddresses) {
    QStringList out;
    if (eventID && !eventID->isEmpty()) out << QStringLiteral("event:") + *eventID;
    QStringList people;
    QSet<QString> seen;
    for (const QString& address : attendeeAddresses) {
        qsizetype begin = 0, end = address.size();
        while (begin < end && (address[begin] == u' ' || address[begin] == u'\t')) ++begin;
        while (end > begin && (address[end - 1] == u' ' || address[end - 1] == u'\t')) --end;
        const QString form = address.mid(begin, end - begin).toLower();
        if (seen.contains(form)) continue;
        seen.insert(form);
        people << form;
    }
    if (people.size() >= 2) {
        std::sort(people.begin(), people.end());
        const QByteArray digest =
            QCryptographicHash::hash(people.join(u',').toUtf8(), QCryptographicHash::Sha256).left(12);
        out << QStringLiteral("people:") + QString::fromLatin1(digest.toHex());
    }
    return out;
}

std::optional<CallKind> CallMemory::rememberedKind(const QStringList& keys) const {
    for (const QString& key : keys) {
        const auto it = picks.constFind(key);
        if (it == picks.cend()) continue;
        if (key.startsWith(QStringLiteral("event:"))) return CallKind{it->who, it->purpose, {}};
        return CallKind{it->who, CallPurpose::other, {}};
    }
    return std::nullopt;
}

void CallMemory::remember(CallWho who, CallPurpose purpose, const QStringList& keys) {
    for (const QString& key : keys) picks.insert(key, Pick{who, purpose});
}

CallMemory CallMemory::fromJson(const QJsonObject& object) {
    CallMemory memory;
    const QJsonObject picks = RecordFields::requiredObject(object, QStringLiteral("picks"));
    for (auto it = picks.begin(); it != picks.end(); ++it) {
        if (!it.value().isObject()) throw RecordDecodingError(QStringLiteral("picks"));
        const QJsonObject o = it.value().toObject();
        memory.picks.insert(
            it.key(),
            Pick{CallWhos::fromRaw(RecordFields::requiredString(o, QStringLiteral("who"))).value_or(CallWho::other),
                 CallPurposes::fromRaw(RecordFields::requiredString(o, QStringLiteral("purpose")))
                     .value_or(CallPurpose::other)});
    }
    return memory;
}

QJsonObject toJson(const CallMemory& memory) {
    QJsonObject picks;
    for (auto it = memory.picks.begin(); it != memory.picks.end(); ++it)
        picks.insert(it.key(), QJsonObject{{QStringLiteral("who"), CallWhos::rawValue(it->who)},
                                           {QStringLiteral("purpose"), CallPurposes::rawValue(it->purpose)}});
    return {{QStringLiteral("picks"), picks}};
}

QString CallMemoryStore::file() const {
    return directory + QStringLiteral("/call-memory.json");
}

CallMemory CallMemoryStore::load() const {
    const auto data = tessaline::readRecordFile(file());
    if (!data) return {};
    try {
        return CallMemory::fromJson(RecordCoders::decodeObject(*data));
    } catch (const Error&) {
        return {};
    }
}

void CallMemoryStore::save(const CallMemory& memory) const {
    writePrivateRecord(toJson(memory), file(), lcCallMemoryStore(),
                       [](const QJsonObject& o) { CallMemory::fromJson(o); });
}

}  // namespace corvella
