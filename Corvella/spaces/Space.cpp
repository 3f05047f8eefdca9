#include "Corvella/spaces/Space.h"

#include <QRegularExpression>

#include <unicode/brkiter.h>
#include <unicode/unistr.h>
#include <algorithm>
#include <cctype>
#include <cmath>
#include <memory>

namespace corvella {

namespace {

// The first `limit` user-perceived characters of `text`.
QString leftGraphemes(const QString& text, int limit) {
    if (text.size() <= limit) return text;  // a grapheme has at least one UTF-16 unit
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> it(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status)) return text.left(limit);
    icu::UnicodeString u(reinterpret_cast<const UChar*>(text.utf16()), static_cast<int32_t>(text.size()));
    it->setText(u);
    int32_t end = it->first();
    for (int i = 0; i < limit; ++i) {
        int32_t next = it->next();
        if (next == icu::BreakIterator::DONE) return text;
        end = next;
    }
    return text.left(end);
}

std::optional<QString> normalized(const QString& proposed, int limit) {
    QString trimmed = proposed.trimmed();
    if (trimmed.isEmpty()) return std::nullopt;
    return leftGraphemes(trimmed, limit);
}

[[noreturn]] void fail(const QString& what) {
    throw SpaceError(SpaceErrorCode::decoding, QStringLiteral("space: ") + what);
}

QString requiredString(const QJsonObject& o, const QString& key) {
    QJsonValue v = o.value(key);
    if (!v.isString()) fail(QStringLiteral("\"%1\" is missing or not a string").arg(key));
    return v.toString();
}

std::optional<QString> optionalString(const QJsonObject& o, const QString& key) {
    QJsonValue v = o.value(key);
    if (v.isUndefined() || v.isNull()) return std::nullopt;
    if (!v.isString()) fail(QStringLiteral("\"%1\" is not a string").arg(key));
    return v.toString();
}

// Whole seconds in UTC; a fraction is refused, as the shared record coders refuse it.
QDateTime requiredDate(const QJsonObject& o, const QString& key) {
    static const QRegularExpression form(QStringLiteral(R"(^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}(Z|[+-]\d{2}:\d{2})$)"));
    QString text = requiredString(o, key);
    QDateTime date = form.match(text).hasMatch() ? QDateTime::fromString(text, Qt::ISODate) : QDateTime();
    if (!date.isValid()) fail(QStringLiteral("\"%1\" is not an ISO 8601 date").arg(key));
    return date.toUTC();
}

QString dateText(const QDateTime& date) {
    return date.toUTC().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss'Z'"));
}

QUuid requiredUuid(const QJsonObject& o, const QString& key) {
    static const QRegularExpression form(
        QStringLiteral("^[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}$"));
    QString text = requiredString(o, key);
    if (!form.match(text).hasMatch()) fail(QStringLiteral("\"%1\" is not a UUID").arg(key));
    return QUuid::fromString(text);
}

qint64 requiredInteger(const QJsonObject& o, const QString& key) {
    QJsonValue v = o.value(key);
    if (!v.isDouble()) fail(QStringLiteral("\"%1\" is missing or not a number").arg(key));
    double d = v.toDouble();
    if (d != std::floor(d) || d < -9.2e18 || d > 9.2e18) fail(QStringLiteral("\"%1\" is not an integer").arg(key));
    return v.toInteger();
}

}  // namespace

Space Space::fromJson(const QJsonObject& object) {
    Space space;
    space.id = requiredUuid(object, QStringLiteral("id"));
    space.name = requiredString(object, QStringLiteral("name"));
    space.description = optionalString(object, QStringLiteral("description"));
    space.color = optionalString(object, QStringLiteral("color"));
    space.sortOrder = requiredInteger(object, QStringLiteral("sortOrder"));
    space.createdAt = requiredDate(object, QStringLiteral("createdAt"));
    space.updatedAt = requiredDate(object, QStringLiteral("updatedAt"));
    return space;
}

QJsonObject toJson(const Space& space) {
    QJsonObject o;
    o.insert(QStringLiteral("id"), space.id.toString(QUuid::WithoutBraces).toUpper());
    o.insert(QStringLiteral("name"), space.name);
    if (space.description) o.insert(QStringLiteral("description"), *space.description);
    if (space.color) o.insert(QStringLiteral("color"), *space.color);
    o.insert(QStringLiteral("sortOrder"), space.sortOrder);
    o.insert(QStringLiteral("createdAt"), dateText(space.createdAt));
    o.insert(QStringLiteral("updatedAt"), dateText(space.updatedAt));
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
    uint value = digits.toUInt(&ok, 16);
    if (!ok) return std::nullopt;
    return QColor::fromRgb((value >> 16) & 0xff, (value >> 8) & 0xff, value & 0xff);
}

void sortSpaces(QList<Space>& spaces) {
    std::stable_sort(spaces.begin(), spaces.end(),
                     [](const Space& a, const Space& b) { return a.sortOrder < b.sortOrder; });
}

}  // namespace corvella
