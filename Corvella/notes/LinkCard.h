#pragma once

#include "Corvella/notes/RecordCoders.h"

#include <QDateTime>
#include <QJsonObject>
#include <optional>

namespace corvella {

// The stored card of a captured link. `kind` stays the raw text the capture code wrote, so a kind this
// build does not know survives a save.
struct LinkCard {
    QString kind;
    QString url;
    std::optional<QString> title;
    std::optional<QString> author;
    std::optional<QString> text;
    std::optional<QString> imageFileName;
    std::optional<QString> canonicalID;
    std::optional<double> latitude;
    std::optional<double> longitude;
    QDateTime fetchedAt;
    bool transcriptUnavailable = false;
    std::optional<QString> pageText;
    // Members of its object this build does not know (another program's), written back unchanged.
    OtherMembers otherMembers;

    bool isPlace() const { return kind == u"place"; }
    // Title, author (unless a place or already in the title), text and page text; trimmed, blanks dropped.
    QString searchText() const;

    // Requires "kind", "url", "fetchedAt" and "transcriptUnavailable".
    static LinkCard fromJson(const QJsonObject& o);
    static bool knowsMember(QStringView key);
    bool operator==(const LinkCard& other) const = default;
};
QJsonObject toJson(const LinkCard& card);

}  // namespace corvella
