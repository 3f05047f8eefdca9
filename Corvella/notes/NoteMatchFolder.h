#pragma once

#include "Corvella/notes/NoteMatchCache.h"

#include <QObject>

namespace corvella {

// Keeps a `NoteMatchCache` for the latest list of notes it is given. A list that would take longer
// than a keystroke to fold is folded on a worker thread, one fold at a time, and `folded` says when
// the folds are those of the latest list; a few changed notes are folded in place.
class NoteMatchFolder final : public QObject {
    Q_OBJECT
public:
    // About what folds within a keystroke (a thousand long notes took a second).
    static constexpr qsizetype foldedInPlace = 200'000;

    using QObject::QObject;

    // The folds; those of the latest list once `follow` answered true or `folded` came.
    NoteMatchCache& cache() { return cache_; }
    // Brings the folds to `notes`: here and now when that folds at most `inPlace` characters (true),
    // else on a worker thread (false; `folded` follows).
    bool follow(const QList<Note>& notes, qsizetype inPlace = foldedInPlace);
    // Starts folding `notes` on a worker thread unless the folds are theirs already.
    void prepare(const QList<Note>& notes);

signals:
    void folded();

private:
    void adopt(NoteMatchCache made);

    NoteMatchCache cache_;
    QList<Note> wanted_;
    bool folding_ = false;
};

}  // namespace corvella
