#pragma once

#include "Corvella/notes/Note.h"
#include "Corvella/notes/RecordCoders.h"

#include <QDir>
#include <QFile>

namespace testsupport {

// Writes a note as "<folder>/<ID>/note.json", the way the library stores it; end-to-end tests build
// library folders with it.
inline corvella::Note writeNoteFile(const QString& folder, const QString& title, const QString& body,
                                    const QDateTime& created) {
    corvella::Note note;
    note.title = title;
    note.body = body;
    note.createdAt = note.updatedAt = created;
    const QString noteFolder = folder + u'/' + note.id.toString(QUuid::WithoutBraces).toUpper();
    QDir().mkpath(noteFolder);
    QFile file(noteFolder + QStringLiteral("/note.json"));
    if (file.open(QIODevice::WriteOnly)) file.write(corvella::RecordCoders::encode(toJson(note)));
    return note;
}

}  // namespace testsupport
