#pragma once

#include "Corvella/notes/NoteCreation.h"

#include <QJsonObject>
#include <QList>

namespace corvella {

// The readable pieces of a record's "creations"; an entry a newer build wrote is passed over, not the record.
QList<NoteCreation> readNoteCreations(const QJsonObject& o);

// One piece per target: a new one replaces the piece of its target, or joins the end.
void setNoteCreation(QList<NoteCreation>& pieces, const QString& text, RepurposeTarget target, const QDateTime& date);
void removeNoteCreations(QList<NoteCreation>& pieces, RepurposeTarget target);

}  // namespace corvella
