#include "Corvella/notes/LinkCard.h"

#include "Corvella/notes/RecordCoders.h"

namespace corvella {

using namespace RecordFields;

QString LinkCard::searchText() const {
    QStringList parts;
    auto add = [&](const std::optional<QString>& part) {
        if (!part) return;
        const QString t = part->trimmed();
        if (!t.isEmpty()) parts.append(t);
    };
    add(title);
    if (author && !isPlace() && !(title && title->contains(*author))) add(author);
    add(text);
    add(pageText);
    return parts.join(u'\n');
}

bool LinkCard::knowsMember(QStringView key) {
    return isOneOf(key, {"kind", "url", "title", "author", "text", "imageFileName", "canonicalID", "latitude",
                         "longitude", "fetchedAt", "transcriptUnavailable", "pageText"});
}

LinkCard LinkCard::fromJson(const QJsonObject& o) {
    LinkCard c;
    c.kind = requiredString(o, QStringLiteral("kind"));
    c.url = requiredString(o, QStringLiteral("url"));
    c.title = optionalString(o, QStringLiteral("title"));
    c.author = optionalString(o, QStringLiteral("author"));
    c.text = optionalString(o, QStringLiteral("text"));
    c.imageFileName = optionalString(o, QStringLiteral("imageFileName"));
    c.canonicalID = optionalString(o, QStringLiteral("canonicalID"));
    c.latitude = optionalDouble(o, QStringLiteral("latitude"));
    c.longitude = optionalDouble(o, QStringLiteral("longitude"));
    c.fetchedAt = requiredDate(o, QStringLiteral("fetchedAt"));
    c.transcriptUnavailable = requiredBool(o, QStringLiteral("transcriptUnavailable"));
    c.pageText = optionalString(o, QStringLiteral("pageText"));
    c.otherMembers = unknownMembers(o, &LinkCard::knowsMember);
    return c;
}

QJsonObject toJson(const LinkCard& c) {
    QJsonObject o{{QStringLiteral("kind"), c.kind},
                  {QStringLiteral("url"), c.url},
                  {QStringLiteral("fetchedAt"), RecordCoders::encodeDate(c.fetchedAt)},
                  {QStringLiteral("transcriptUnavailable"), c.transcriptUnavailable}};
    auto put = [&](const char* key, const auto& value) {
        if (value) o.insert(QLatin1StringView(key), *value);
    };
    put("title", c.title);
    put("author", c.author);
    put("text", c.text);
    put("imageFileName", c.imageFileName);
    put("canonicalID", c.canonicalID);
    put("latitude", c.latitude);
    put("longitude", c.longitude);
    put("pageText", c.pageText);
    addOtherMembers(o, c.otherMembers);
    return o;
}

}  // namespace corvella
