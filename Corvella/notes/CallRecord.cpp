#include "Corvella/notes/CallRecord.h"

#include "Corvella/notes/RecordCoders.h"

namespace corvella {

CallRecord CallRecord::fromJson(const QJsonObject& o) {
    using namespace RecordFields;
    CallRecord r;
    r.eventTitle = optionalString(o, QStringLiteral("eventTitle")).value_or(QString());
    if (!isAbsent(o, QStringLiteral("attendeeCount")))
        r.attendeeCount = requiredInteger(o, QStringLiteral("attendeeCount"));
    if (auto domains = optionalArray(o, QStringLiteral("attendeeDomains")))
        r.attendeeDomains = stringList(*domains, QStringLiteral("attendeeDomains"));
    r.ownDomain = optionalString(o, QStringLiteral("ownDomain"));
    r.app = optionalString(o, QStringLiteral("app"));
    r.guess = optionalObject(o, QStringLiteral("guess"));
    r.firstRead = optionalObject(o, QStringLiteral("firstRead"));
    r.settled = optionalObject(o, QStringLiteral("settled"));
    r.userChangedKind = optionalBool(o, QStringLiteral("userChangedKind")).value_or(false);
    return r;
}

QJsonObject toJson(const CallRecord& r) {
    QJsonObject o{{QStringLiteral("eventTitle"), r.eventTitle},
                  {QStringLiteral("attendeeCount"), r.attendeeCount},
                  {QStringLiteral("attendeeDomains"), QJsonArray::fromStringList(r.attendeeDomains)},
                  {QStringLiteral("userChangedKind"), r.userChangedKind}};
    if (r.ownDomain) o.insert(QStringLiteral("ownDomain"), *r.ownDomain);
    if (r.app) o.insert(QStringLiteral("app"), *r.app);
    if (r.guess) o.insert(QStringLiteral("guess"), *r.guess);
    if (r.firstRead) o.insert(QStringLiteral("firstRead"), *r.firstRead);
    if (r.settled) o.insert(QStringLiteral("settled"), *r.settled);
    return o;
}

}  // namespace corvella
