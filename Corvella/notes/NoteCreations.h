#pragma once

#include "Corvella/notes/NoteCreation.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QList>

namespace corvella {

// The readable pieces of a record's "creations". An entry a newer build wrote is not read but kept as
// written in `kept` (the record's kept parts, under "creations"), so that saving the record keeps it.
QList<NoteCreation> readNoteCreations(const QJsonObject& o, QJsonObject& kept);
// The record's "creations": its pieces, then the entries kept as written.
QJsonArray encodeNoteCreations(const QList<NoteCreation>& creations, const QJsonObject& kept);

// One piece per target: a new one replaces the piece of its target, or joins the end.
void setNoteCreation(QList<NoteCreation>& pieces, const QString& text, RepurposeTarget target, const QDateTime& date);
void removeNoteCreations(QList<NoteCreation>& pieces, RepurposeTarget target);

}  // namespace corvella
