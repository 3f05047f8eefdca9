#pragma once

#include "Corvella/notes/Note.h"

#include <QHash>
#include <QObject>
#include <functional>
#include <optional>

namespace corvella {

class NotesLibrary;

// The words of each note's body beside its links, as its card shows them: counted once for each version
// of a body (the very buffer, which the copy held here keeps alive) while the library holds that version.
// A short body is counted in place; a long one on a worker thread (a book held the interface for seconds),
// and `counted` says when its count is there.
class NoteWordCounts final : public QObject {
    Q_OBJECT
public:
    using Count = std::function<qsizetype(QStringView)>;
    // About a millisecond of counting.
    static constexpr qsizetype countedInPlace = 50'000;

    // The library's own, which every view of it shares; made on first asking.
    static NoteWordCounts& of(NotesLibrary& library);
    // The library's own from now on, counting with `count` (called on worker threads too); made before
    // any view of the library asks.
    NoteWordCounts(NotesLibrary& library, Count count);

    // `countWordsBesideLinks` of the note's body, or none while it is being counted.
    std::optional<qsizetype> wordsOf(const Note& note);

signals:
    void counted(const QUuid& noteID);

private:
    struct Entry {
        QString body;
        std::optional<qsizetype> words;
    };
    void arrived(const QUuid& noteID, const QString& body, qsizetype words);
    void forgetGone();

    NotesLibrary& library_;
    Count count_;
    QHash<QUuid, Entry> byNote_;
};

}  // namespace corvella
