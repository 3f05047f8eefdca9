#pragma once

#include "Corvella/notes/RecordCoders.h"

#include <QDateTime>
#include <QJsonObject>
#include <QUuid>
#include <optional>

namespace corvella {

// A highlighted passage of a note; `offset` is in UTF-16 code units of the text it was found in.
struct Highlight {
    QUuid id = QUuid::createUuid();
    QString quote;
    std::optional<QString> comment;
    qint64 offset = 0;
    QDateTime createdAt = QDateTime::currentDateTimeUtc();
    // Members of its object this build does not know (another program's), written back unchanged.
    OtherMembers otherMembers;

    static Highlight fromJson(const QJsonObject& o);
    static bool knowsMember(QStringView key);
    bool operator==(const Highlight& other) const;
};
QJsonObject toJson(const Highlight& h);

}  // namespace corvella
