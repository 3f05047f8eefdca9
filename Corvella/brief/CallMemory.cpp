#include "Corvella/brief/CallMemory.h"

#include "Corvella/brief/CallContext.h"
#include "Corvella/notes/RecordCoders.h"
#include "TessalineUtils/Logging.h"
#include "TessalineUtils/SafeFiles.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QFile>
#include <QSet>
#include <algorithm>

CORVELLA_LOG(lcCallMemoryStore, "CallMemoryStore")

namespace corvella {

namespace {

const QString eventPrefix = QStringLiteral("event:");

// Earlier builds kept a repeating event's pick under one occurrence, "event:<id>/<its original start in
// UTC, ISO>"; the latest such pick of the series stands for the series until one is stored under its key.
std::optional<CallMemory::Pick> occurrencePick(const QMap<QString, CallMemory::Pick>& picks, const QString& key) {
    const QString prefix = key + u'/';
    std::optional<CallMemory::Pick> latest;
    for (auto it = picks.lowerBound(prefix); it != picks.cend() && it.key().startsWith(prefix); ++it) {
        const QString start = it.key().mid(prefix.size());
        // Another series whose id merely goes on after a slash is no occurrence of this one.
        if (start.endsWith(u'Z') && QDateTime::fromString(start, Qt::ISODate).isValid()) latest = *it;
    }
    return latest;
}

}  // namespace

QStringList CallMemory::keys(const std::optional<QString>& eventID, const QStringList& attendeeAddresses) {
    QStringList out;
    if (eventID && !eventID->isEmpty()) out << eventPrefix + *eventID;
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
        const bool isEvent = key.startsWith(eventPrefix);
        std::optional<Pick> pick;
        if (const auto it = picks.constFind(key); it != picks.cend())
            pick = *it;
        else if (isEvent)
            pick = occurrencePick(picks, key);
        if (!pick) continue;
        if (isEvent) return CallKind{pick->who, pick->purpose, {}};
        return CallKind{pick->who, CallPurpose::other, {}};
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
