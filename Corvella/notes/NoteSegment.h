#pragma once

#include "Corvella/notes/RecordCoders.h"

#include <QJsonObject>
#include <QString>
#include <QUuid>
#include <optional>

namespace corvella {

// One timed piece of a transcript.
struct NoteSegment {
    QUuid id = QUuid::createUuid();
    QString text;
    double start = 0;
    double end = 0;
    std::optional<QString> speakerName;
    // Members of its object this build does not know (another program's), written back unchanged.
    OtherMembers otherMembers;

    // The speaker name trimmed; none when absent or blank.
    std::optional<QString> speakerLabel() const;

    // A missing "id" gives a fresh identifier.
    static NoteSegment fromJson(const QJsonObject& o);
    static bool knowsMember(QStringView key);
    bool operator==(const NoteSegment& other) const;
};
QJsonObject toJson(const NoteSegment& s);

}  // namespace corvella
