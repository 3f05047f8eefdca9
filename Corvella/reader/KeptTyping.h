#pragma once

#include "Corvella/notes/Note.h"
#include "TessalineUtils/FileStamp.h"
#include "TessalineUtils/SafeFiles.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <optional>

#include <qcoro/qcorotask.h>

namespace corvella {

class NotesLibrary;

// One part of a note (its body, its title, a highlight's comment) as typed over the exact version the typing
// grew from: what the reader showed when typing began, or the newest of the versions it was merged with
// since that the note's file is known to have held. Where the typing meets the note again, the two are
// merged against it (`merge3`), and nothing else decides.
struct TypedPart {
    QString base;  // the version the typing grew from
    QString text;  // what was typed
    bool operator==(const TypedPart&) const = default;
};

// Typing kept for one note until it is on disk.
struct KeptTyping {
    TypedPart body;
    std::optional<TypedPart> title;
    QHash<QString, TypedPart> comments;  // by highlight id
    // The version of the draft file it was read from: a draft rewritten since (typing kept meanwhile) is
    // another version, which a removal of this one leaves.
    std::optional<tessaline::FileStamp> stamp;
    // The whole note, for typing moved into a note of its own not yet on disk: made at the next launch when
    // its write did not reach the disk.
    std::optional<Note> unwritten;
};

QByteArray encodeKeptTyping(const KeptTyping& kept);
// None, with the reason, when the text is not a draft.
std::optional<KeptTyping> decodeKeptTyping(const QByteArray& data, QString* why = nullptr);

// What a draft brings to the note as stored now, decided part by part.
struct KeptTypingVerdict {
    Note note;                  // the stored note with every typed part in (merged where it changed since)
    bool bringsBack = false;    // some part holds typing the note does not
    bool changedSince = false;  // some of it was typed over something that changed since
    bool titleBack = false;
    QHash<QString, QString> commentsBack;  // by highlight id: the comment typed
    // Some part both changed differently: the note keeps the stored part, and the typing is the user's to
    // see beside it (`typingBeside`).
    bool conflicted = false;
    // The draft is still needed: it brings typing back, or typing that stands in conflict.
    bool needed() const { return bringsBack || conflicted; }
};
KeptTypingVerdict judgeKeptTyping(const Note& stored, const KeptTyping& kept);

// The key a highlight's typed comment is kept under, whatever way its id is spelled.
QString keptCommentKey(const QString& highlightID);

// The comment of highlight `highlightID` as stored: its text, or empty.
QString keptCommentBase(const Note& note, const QString& highlightID);

// The largest draft read back: one holds two versions of a body (the one its typing grew from, and the
// typing), each as large as a note may be.
inline constexpr qint64 draftSizeLimit = 2 * tessaline::recordSizeLimit + (1 << 20);

// How many notes the launch puts typing back into before it waits for their writes.
inline constexpr int putBackBatch = 64;

// From now on, the drafts of a note `library` deletes for good (from the Trash, or emptied with it) are set
// aside: nothing will open that note again. A note another computer deleted leaves its draft waiting.
void followDeletedNotes(NotesLibrary& library);

// At the launch, once the notes are read: reads and judges the drafts a sudden end left off the interface
// thread, and puts the typing back into its notes wherever it was typed over what they still hold, so that
// the note on disk, in search and in every list is whole again without being opened; a draft goes once its
// note is written. Typing that cannot be merged with its note stands beside it at once as a note of its own,
// told to the library's views (`NotesLibrary::tellKeptBeside`); its draft goes once that note is written. Drafts of notes changed since wait for the
// reader, which shows what it merged; drafts of notes this read did not find wait for a read that finds them.
// A damaged draft (or one larger than any note) is set aside once, never deleted; one its access rights keep
// from being read stays where it is; so are the drafts of notes deleted for good from now on
// (`followDeletedNotes`). A draft whose note a reader opened meanwhile is that reader's. Answers how many notes
// were written back.
QCoro::Task<int> restoreKeptTyping(NotesLibrary& library);

}  // namespace corvella
