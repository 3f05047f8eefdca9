#pragma once

#include "Corvella/notes/RecordCoders.h"

#include "Corvella/notes/RepurposeTarget.h"

#include <QDateTime>
#include <QJsonObject>

namespace corvella {

// A piece written from a note for one purpose; its identity is its target.
struct NoteCreation {
    RepurposeTarget target = RepurposeTarget::summaryEmail;
    QString text;
    QDateTime createdAt;
    // Members of its object this build does not know (another program's), written back unchanged.
    OtherMembers otherMembers;

    RepurposeTarget id() const { return target; }
    static NoteCreation fromJson(const QJsonObject& o);
    static bool knowsMember(QStringView key);
    bool operator==(const NoteCreation& other) const;
};
QJsonObject toJson(const NoteCreation& c);

}  // namespace corvella
