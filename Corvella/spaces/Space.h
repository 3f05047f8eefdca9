#pragma once

#include "Corvella/notes/RecordCoders.h"
#include "TessalineUtils/Error.h"

#include <QColor>
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QUuid>
#include <optional>

namespace corvella {

// A named, optionally described and coloured group of notes with a place in the user's list.
struct Space {
    QUuid id;
    QString name;
    std::optional<QString> description;
    std::optional<QString> color;  // "#RRGGBB"; any text is kept as read
    qint64 sortOrder = 0;
    QDateTime createdAt;
    QDateTime updatedAt;  // last change of name, description or colour; moves leave it alone
    // Members of the file this build does not know (another program's), written back unchanged.
    OtherMembers otherMembers;

    bool operator==(const Space&) const = default;

    // Throws RecordDecodingError for a missing required key or a value of the wrong type.
    static Space fromJson(const QJsonObject& object);
    static bool knowsMember(QStringView key);

    // Trimmed; none when empty; at most 80 user-perceived characters.
    static std::optional<QString> normalizedName(const QString& proposed);
    // Trimmed; none when empty; at most 200 user-perceived characters.
    static std::optional<QString> normalizedDescription(const QString& proposed);
};

QJsonObject toJson(const Space& space);

// A spaces file that could not be written (folder, encoding or disk).
class SpaceError : public Error {
public:
    explicit SpaceError(QString message) : Error(QStringLiteral("SpaceStore"), 1, std::move(message)) {}
};

// The colour of a Space for every view: "#" and exactly six hexadecimal digits, else none.
std::optional<QColor> colorFromHex(const std::optional<QString>& text);

// Stable sort by ascending sortOrder; equal values keep their file order.
void sortSpaces(QList<Space>& spaces);

}  // namespace corvella
