#include "Corvella/notes/NoteSummary.h"

#include "Corvella/notes/RecordCoders.h"

namespace corvella {

using namespace RecordFields;

QString NoteSummary::plainText() const {
    QStringList lines;
    if (!overview.isEmpty()) lines.append(overview);
    for (const QString& point : keyPoints) lines.append(QStringLiteral("- ") + point);
    for (const QString& action : actions) lines.append(QStringLiteral("- ") + action);
    return lines.join(u'\n');
}

bool NoteSummary::knowsMember(QStringView key) {
    return isOneOf(key, {"title", "overview", "keyPoints", "actions", "generatedAt", "spaceID"});
}

NoteSummary NoteSummary::fromJson(const QJsonObject& o) {
    NoteSummary s;
    s.title = optionalString(o, QStringLiteral("title"));
    s.overview = requiredString(o, QStringLiteral("overview"));
    s.keyPoints = stringList(requiredArray(o, QStringLiteral("keyPoints")), QStringLiteral("keyPoints"));
    s.actions = stringList(requiredArray(o, QStringLiteral("actions")), QStringLiteral("actions"));
    s.generatedAt = requiredDate(o, QStringLiteral("generatedAt"));
    s.spaceID = optionalUuid(o, QStringLiteral("spaceID"));
    s.otherMembers = unknownMembers(o, &NoteSummary::knowsMember);
    return s;
}

bool NoteSummary::operator==(const NoteSummary& o) const {
    return canonicallyEqual(title, o.title) && canonicallyEqual(overview, o.overview) &&
           canonicallyEqual(keyPoints, o.keyPoints) && canonicallyEqual(actions, o.actions) &&
           generatedAt == o.generatedAt && spaceID == o.spaceID && otherMembers == o.otherMembers;
}

QJsonObject toJson(const NoteSummary& s) {
    QJsonObject o{{QStringLiteral("overview"), s.overview},
                  {QStringLiteral("keyPoints"), toArray(s.keyPoints)},
                  {QStringLiteral("actions"), toArray(s.actions)},
                  {QStringLiteral("generatedAt"), RecordCoders::encodeDate(s.generatedAt)}};
    if (s.title) o.insert(QStringLiteral("title"), *s.title);
    if (s.spaceID) o.insert(QStringLiteral("spaceID"), RecordCoders::encodeUuid(*s.spaceID));
    addOtherMembers(o, s.otherMembers);
    return o;
}

}  // namespace corvella
