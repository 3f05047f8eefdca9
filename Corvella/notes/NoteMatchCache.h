#pragma once

#include "Corvella/notes/Note.h"
#include "Corvella/notes/NoteMatching.h"

#include <QHash>
#include <QList>
#include <QString>
#include <memory>
#include <vector>

namespace corvella {

// Folded search fields of a list of notes, kept between searches: a note whose text buffers are
// the very ones seen before is not folded again, and a list that is the very one seen before is
// not looked at at all. A copy may be updated on another thread and moved back.
class NoteMatchCache {
public:
    void update(const QList<Note>& notes);
    // Whether `update(notes)` would find nothing to do: the folds are those of this very list.
    bool isCurrentFor(const QList<Note>& notes) const;
    // Whether `update(notes)` would fold no more than about `characters` (of the notes changed or new
    // since); stops counting past them.
    bool foldsWithin(const QList<Note>& notes, qsizetype characters) const;
    // `Note::matches` for the trimmed query, from the cached folds; `index` is into the list last
    // given to `update`.
    bool matches(qsizetype index, const QString& trimmedQuery, const QString& foldedQuery) const;
    QStringView foldedTitle(qsizetype index) const {
        const ScanText& title = scanTexts_[scanStarts_[size_t(index)]];
        return {static_cast<const QChar*>(title.data), title.size};
    }
    // `matches` for every note of the list. A query that holds the last one looks again only at the
    // notes that matched that one, as typing does: a text holding the longer query holds the shorter.
    const QList<bool>& matchAll(const QString& trimmedQuery, const QString& foldedQuery);

private:
    struct Folded {
        Note parts;  // holds the buffers compared by address
        QString title;
        // Fields that fold to Latin-1 are held one byte per code unit: half as much for a scan to read.
        QList<QByteArray> latin1Fields;
        QStringList wideFields;
    };
    bool matchesFolded(qsizetype index, const QString& trimmedQuery, const TextPattern& foldedQuery) const;
    // Every note's folded texts side by side, its title first: a scan reads these and the texts
    // themselves, not the records that own them, which would cost a few cache misses a note.
    struct ScanText {
        const void* data;
        qsizetype size;
        bool latin1;
    };
    std::vector<ScanText> scanTexts_;
    std::vector<size_t> scanStarts_;  // note i's texts are [scanStarts_[i], scanStarts_[i + 1])
    QHash<QUuid, std::shared_ptr<const Folded>> byId_;
    QList<std::shared_ptr<const Folded>> folded_;
    QList<Note> notes_;
    QList<bool> hits_;
    QString hitsQuery_;
    bool hitsValid_ = false;
};

}  // namespace corvella
