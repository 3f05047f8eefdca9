#pragma once

#include "Corvella/notes/CaptureState.h"
#include "Corvella/notes/Highlight.h"
#include "Corvella/notes/NoteCreation.h"
#include "Corvella/notes/NoteExchange.h"
#include "Corvella/notes/NoteKind.h"
#include "Corvella/notes/NoteRole.h"
#include "Corvella/notes/NoteSegment.h"
#include "Corvella/notes/NoteSource.h"
#include "Corvella/notes/NoteSummary.h"
#include "Corvella/notes/NoteTranscriptTurn.h"
#include "Corvella/notes/RecordCoders.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QUuid>
#include <optional>

namespace corvella {

// One item of the notes library, stored as "note.json" in a folder named by its id.
struct Note {
    QUuid id = QUuid::createUuid();
    NoteKind kind = NoteKind::memo;
    QString title;
    QDateTime createdAt;
    QDateTime updatedAt;
    QString body;
    QList<NoteSegment> transcript;
    std::optional<NoteSummary> summary;
    QList<NoteExchange> exchanges;
    // Owned by the live brief and call detection: kept whole so that no key of theirs is lost on save.
    std::optional<QJsonObject> brief;
    std::optional<QJsonObject> callRecord;
    std::optional<QString> audioFileName;
    std::optional<double> duration;
    std::optional<QString> languageCode;
    CaptureState captureState = CaptureState::filed;
    std::optional<QDateTime> archivedAt;
    bool starred = false;
    std::optional<QUuid> spaceID;
    std::optional<NoteSource> source;
    std::optional<QDateTime> laterUntil;
    std::optional<QDateTime> deletedAt;
    QList<Highlight> highlights;
    QList<NoteCreation> creations;
    std::optional<NoteRole> role;
    std::optional<QDateTime> triagedAt;
    std::optional<QUuid> suggestedSpaceID;
    // Optional parts the file holds but this build could not read, by key, as written.
    QJsonObject keptParts;
    // Members of "note.json" this build does not know (another program's), written back unchanged.
    OtherMembers otherMembers;

    bool isTrashed() const { return deletedAt.has_value(); }

    // Reading and writing "note.json". Throws RecordDecodingError when a required field cannot be read;
    // an unreadable optional part or creation is kept in `keptParts`, an unknown role reads as absent and an
    // unknown capture state as filed, both kept as written.
    static Note fromJson(const QJsonObject& o);
    // Whether "note.json" gets back the capture state a newer build wrote: while the note reads as filed.
    bool keepsWrittenCaptureState() const;
    // The members of "note.json" this build reads or writes.
    static bool knowsMember(QStringView key);
    // Where the other members of the note and of the objects it holds lie in "note.json".
    static MemberPlaces memberPlaces(Note& note);
    static ConstMemberPlaces memberPlaces(const Note& note);
    // Reads the text of a large "note.json" as fromJson reads its parsed form, parsing one transcript
    // segment at a time: the parsed form of a whole long transcript is several times its text. None for
    // a text shorter than `from` and for one it does not take apart (not one plain object, a segment that
    // cannot be read): fromJson then reads it.
    static constexpr qsizetype largeJsonBytes = 1 << 20;
    static std::optional<Note> fromLargeJson(const QByteArray& text, qsizetype from = largeJsonBytes);
    bool operator==(const Note& other) const = default;

    // Folds a conflicting version into the held one; the first argument wins ties.
    static Note merge(const Note& first, const Note& second);

    // A sync tool's conflict version `copy` met with the file's version `file`. Their texts meet by a
    // three-way merge against `held` (what this library last read or wrote of the note) when it is neither
    // of them, the one version both then grew from; the rest folds as `merge` folds it. Where the merge cannot
    // place both, or no ancestor is known, the note keeps the file's text and `beside` holds the copy's.
    struct ConflictMet;
    static ConflictMet meetConflictCopy(const Note& file, const Note& copy, const std::optional<Note>& held);
    // `mine` and `theirs` (the file's), each grown from `ancestor` (none: no version known that both grew
    // from): title and body by a three-way merge, the rest folded as `merge` folds it, `mine` first. Where the
    // merge cannot place both, the note keeps `theirs`' text and `beside` holds mine.
    static ConflictMet meet(const std::optional<Note>& ancestor, const Note& mine, const Note& theirs);

    // Text helpers.
    QString fullText() const;
    QString transcriptText() const;
    QList<NoteTranscriptTurn> transcriptTurns() const;
    std::optional<QString> firstLine() const;
    QString searchableText() const;
    bool matches(const QString& query) const;
    void applySummary(const NoteSummary& newSummary);
    static QString fallbackTitle(const QString& text, NoteKind kind, const QDateTime& date);
    void dropBlankSegments();
    std::optional<NoteCreation> creation(RepurposeTarget target) const;
    void setCreation(const QString& text, RepurposeTarget target, const QDateTime& date);
    void removeCreations(RepurposeTarget target);
    // Appends a highlight with the quote and comment trimmed; a blank quote changes nothing.
    void addHighlight(const QString& quote, qint64 offset, const std::optional<QString>& comment = std::nullopt);
    // The title is empty, starts with the kind's name, is only the link, or is the start of the text.
    bool isPlaceholderTitle() const;
    // The title is the source's host, domain or address.
    bool titleIsLink() const;
};

struct Note::ConflictMet {
    Note note;
    std::optional<Note> beside;
};

// A note of its own beside `note` in the library, holding a version of its text that could not be merged
// with the file's: what the user typed into it (`typing`: the typed title and body, and after it any comments
// typed), or another version of the note, as another computer wrote it (`otherVersion`). Its title says which.
// Made again from the same text (a put-back redone, a conflict met again), it is the same note.
enum class BesideText { typing, otherVersion };
Note noteBeside(const Note& note, BesideText holds, const QString& title, const QString& body,
                const QStringList& comments = {});
inline Note typingBeside(const Note& note, const QString& typedTitle, const QString& typedBody,
                         const QStringList& comments = {}) {
    return noteBeside(note, BesideText::typing, typedTitle, typedBody, comments);
}
QJsonObject toJson(const Note& note);

}  // namespace corvella
