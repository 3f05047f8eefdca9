#pragma once

#include "Corvella/notes/RecordCoders.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QUuid>

namespace corvella {

// One question asked about a note and the answer given.
struct NoteExchange {
    QUuid id = QUuid::createUuid();
    QString question;
    QString answer;
    QDateTime askedAt;
    QList<QUuid> sourceNoteIDs;
    // Members of its object this build does not know (another program's), written back unchanged.
    OtherMembers otherMembers;

    static NoteExchange fromJson(const QJsonObject& o);
    static bool knowsMember(QStringView key);
    bool operator==(const NoteExchange& other) const;
};
QJsonObject toJson(const NoteExchange& e);

}  // namespace corvella
