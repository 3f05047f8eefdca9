#include "Corvella/notes/Highlight.h"

#include "Corvella/notes/RecordCoders.h"

namespace corvella {

using namespace RecordFields;

bool Highlight::knowsMember(QStringView key) {
    return isOneOf(key, {"id", "quote", "comment", "offset", "createdAt"});
}

Highlight Highlight::fromJson(const QJsonObject& o) {
    Highlight h;
    h.id = requiredUuid(o, QStringLiteral("id"));
    h.quote = requiredString(o, QStringLiteral("quote"));
    h.comment = optionalString(o, QStringLiteral("comment"));
    h.offset = requiredInteger(o, QStringLiteral("offset"));
    h.createdAt = requiredDate(o, QStringLiteral("createdAt"));
    h.otherMembers = unknownMembers(o, &Highlight::knowsMember);
    return h;
}

bool Highlight::operator==(const Highlight& o) const {
    return id == o.id && canonicallyEqual(quote, o.quote) && canonicallyEqual(comment, o.comment) &&
           offset == o.offset && createdAt == o.createdAt && otherMembers == o.otherMembers;
}

QJsonObject toJson(const Highlight& h) {
    QJsonObject o{{QStringLiteral("id"), RecordCoders::encodeUuid(h.id)},
                  {QStringLiteral("quote"), h.quote},
                  {QStringLiteral("offset"), static_cast<double>(h.offset)},
                  {QStringLiteral("createdAt"), RecordCoders::encodeDate(h.createdAt)}};
    if (h.comment) o.insert(QStringLiteral("comment"), *h.comment);
    addOtherMembers(o, h.otherMembers);
    return o;
}

}  // namespace corvella
