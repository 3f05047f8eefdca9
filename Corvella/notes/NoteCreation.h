#pragma once

#include "Corvella/notes/RepurposeTarget.h"

#include <QDateTime>
#include <QJsonObject>

namespace corvella {

// A piece written from a note for one purpose; its identity is its target.
struct NoteCreation {
    RepurposeTarget target = RepurposeTarget::summaryEmail;
    QString text;
    QDateTime createdAt;

    RepurposeTarget id() const { return target; }
    static NoteCreation fromJson(const QJsonObject& o);
    bool operator==(const NoteCreation& other) const;
};
QJsonObject toJson(const NoteCreation& c);

}  // namespace corvella
