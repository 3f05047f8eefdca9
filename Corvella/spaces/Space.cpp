#include "Corvella/spaces/Space.h"

#include "Corvella/notes/NoteSource.h"
#include "Corvella/notes/RecordCoders.h"

#include <algorithm>
#include <cctype>

namespace corvella {

namespace {

std::optional<QString> normalized(const QString& proposed, qsizetype limit) {
    QString trimmed = proposed.trimmed();
    if (trimmed.isEmpty()) return std::nullopt;
    return leadingGraphemes(trimmed, limit);
}

}  // namespace

bool Space::knowsMember(QStringView key) {
    return RecordFields::isOneOf(key, {"id", "name", "description", "color", "sortOrder", "createdAt", "updatedAt"});
}

Space Space::fromJson(const QJsonObject& object) {
    using namespace RecordFields;
    Space space;
    space.id = requiredUuid(object, QStringLiteral("id"));
    space.name = requiredString(object, QStringLiteral("name"));
    space.description = optionalString(object, QStringLiteral("description"));
    space.color = optionalString(object, QStringLiteral("color"));
    space.sortOrder = requiredInteger(object, QStringLiteral("sortOrder"));
    space.createdAt = requiredDate(object, QStringLiteral("createdAt"));
    space.updatedAt = requiredDate(object, QStringLiteral("updatedAt"));
    space.otherMembers = unknownMembers(object, &Space::knowsMember);
    return space;
}

QJsonObject toJson(const Space& space) {
    QJsonObject o;
    o.insert(QStringLiteral("id"), RecordCoders::encodeUuid(space.id));
    o.insert(QStringLiteral("name"), space.name);
    if (space.description) o.insert(QStringLiteral("description"), *space.description);
    if (space.color) o.insert(QStringLiteral("color"), *space.color);
    o.insert(QStringLiteral("sortOrder"), space.sortOrder);
    o.insert(QStringLiteral("createdAt"), RecordCoders::encodeDate(space.createdAt));
    o.insert(QStringLiteral("updatedAt"), RecordCoders::encodeDate(space.updatedAt));
    RecordFields::addOtherMembers(o, space.otherMembers);
    return o;
}

std::optional<QString> Space::normalizedName(const QString& proposed) {
    return normalized(proposed, 80);
}

std::optional<QString> Space::normalizedDescription(const QString& proposed) {
    return normalized(proposed, 200);
}

std::optional<QColor> colorFromHex(const std::optional<QString>& text) {
    if (!text || text->size() != 7 || !text->startsWith(u'#')) return std::nullopt;
    // Like the usual unsigned parsers, a leading plus sign is taken as part of the number.
    QStringView digits = QStringView(*text).mid(1);
    if (digits.startsWith(u'+')) digits = digits.mid(1);
    if (digits.isEmpty()) return std::nullopt;
    for (QChar c : digits)
        if (!std::isxdigit(static_cast<unsigned char>(c.toLatin1()))) return std::nullopt;
    bool ok = false;
    const uint value = digits.toUInt(&ok, 16);
    if (!ok) return std::nullopt;
    return QColor::fromRgb((value >> 16) & 0xff, (value >> 8) & 0xff, value & 0xff);
}

void sortSpaces(QList<Space>& spaces) {
    std::stable_sort(spaces.begin(), spaces.end(),
                     [](const Space& a, const Space& b) { return a.sortOrder < b.sortOrder; });
}

}  // namespace corvella
