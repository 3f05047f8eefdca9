#pragma once

#include "Corvella/notes/NoteCreation.h"

#include <QJsonObject>
#include <QList>

namespace corvella {

// The readable pieces of a record's "creations"; an entry a newer build wrote is passed over, not the record.
QList<NoteCreation> readNoteCreations(const QJsonObject& o);

}  // namespace corvella
