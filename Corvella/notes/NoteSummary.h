#pragma once

#include "Corvella/notes/RecordCoders.h"

#include <QDateTime>
#include <QJsonObject>
#include <QStringList>
#include <QUuid>
#include <optional>

namespace corvella {

// The summary written for a note.
struct NoteSummary {
    std::optional<QString> title;
    QString overview;
    QStringList keyPoints;
    QStringList actions;
    QDateTime generatedAt;
    std::optional<QUuid> spaceID;
    // Members of its object this build does not know (another program's), written back unchanged.
    OtherMembers otherMembers;

    // The overview, then "- " and each key point, then "- " and each action; empty lines dropped.
    QString plainText() const;

    static NoteSummary fromJson(const QJsonObject& o);
    static bool knowsMember(QStringView key);
    bool operator==(const NoteSummary& other) const;
};
QJsonObject toJson(const NoteSummary& s);

}  // namespace corvella
