#pragma once

#include "Corvella/notes/Note.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <functional>

#include <qcoro/qcorotask.h>

namespace corvella {

// A note as the desktop's actions and searches see it: a thin, read-only view.
struct NoteEntity {
    QUuid id;
    QString title;
    QDateTime createdAt;

    static NoteEntity fromNote(const Note& note);
    // The creation day in the user's locale, abbreviated, without the time ("Dec 13, 2026").
    QString subtitle() const;

    bool operator==(const NoteEntity&) const = default;
};

// Finds notes for the desktop: by identifier and by text. Reads a copy of the
// live notes on the calling (main) thread and filters and sorts it on a worker thread.
class NoteEntityQuery {
public:
    explicit NoteEntityQuery(std::function<QList<Note>()> readNotes) : readNotes_(std::move(readNotes)) {}

    // In the library's order; identifiers of missing notes give nothing.
    QCoro::Task<QList<NoteEntity>> entitiesFor(QList<QUuid> ids) const;
    // Every note that `Note::matches` the text, newest first (ties keep the library's order).
    QCoro::Task<QList<NoteEntity>> entitiesMatching(QString text) const;
    // Every note holding each of the words, wherever in it and in any order, newest first; no words match
    // every note.
    QCoro::Task<QList<NoteEntity>> entitiesMatchingEvery(QStringList words) const;

    // The filtering itself, for callers already off the main thread.
    static QList<NoteEntity> matching(const QList<Note>& notes, const QString& text);
    static QList<NoteEntity> matchingEvery(const QList<Note>& notes, const QStringList& words);
    // The words of a typed text: its runs between white space.
    static QStringList wordsOf(const QString& text);

private:
    std::function<QList<Note>()> readNotes_;
};

}  // namespace corvella
