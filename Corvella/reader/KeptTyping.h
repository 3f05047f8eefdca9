#pragma once

#include "Corvella/notes/Note.h"
#include "TessalineUtils/FileStamp.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <optional>

#include <qcoro/qcorotask.h>

namespace corvella {

class NotesLibrary;

// One part of a note (its body, its title, a highlight's comment) as typed over what the note's file held.
struct TypedPart {
    QString base;  // the part as the note's file held it when the typing was kept
    QString text;  // what was typed
    // What the latest save handed to the library held of the part, while that write was not known to be on
    // disk: a file found holding it holds the user's own save, not a change from elsewhere.
    std::optional<QString> saving;
    // What the typing was typed over (the reader's own base), where the file held something else: a change
    // that reached the file under unsaved typing is merged with it, never typed over. None: `base`.
    std::optional<QString> over;
    // Digests (`typedDigest`) of the versions the typing grew from: what the reader opened, what each save
    // handed over and what it was merged with. A file found holding one of them holds nothing the typing
    // lacks.
    QStringList lineage;
    bool operator==(const TypedPart&) const = default;
};

// What a draft records of a version of a part instead of its text (which may be large).
QString typedDigest(const QString& text);

// Typing kept for one note until it is on disk.
struct KeptTyping {
    TypedPart body;
    std::optional<TypedPart> title;
    QHash<QString, TypedPart> comments;  // by highlight id
    // The version of the draft file it was read from: a draft rewritten since (typing kept meanwhile) is
    // another version, which a removal of this one leaves.
    std::optional<tessaline::FileStamp> stamp;
};

QByteArray encodeKeptTyping(const KeptTyping& kept);
// None, with the reason, when the text is not a draft.
std::optional<KeptTyping> decodeKeptTyping(const QByteArray& data, QString* why = nullptr);

// How one typed part fits the part as stored now.
enum class TypedFit {
    notTyped,      // the typing is the base: nothing to bring back, whatever the note holds now
    alreadyIn,     // the note holds it
    typedOver,     // typed over what the note still holds (or a version the typing grew from)
    changedSince,  // the note changed since the typing began: the two are merged
};
// Title and comments compare trimmed, as they are stored.
TypedFit typedFit(const TypedPart& part, const QString& stored, bool trimmed);

// A body typed over `base` merged with the body stored now: text added after the base stays after the
// typing, any other change is kept whole after it, so neither side is dropped.
QString mergeTypedBody(const QString& base, const QString& text, const QString& stored);

// What a draft brings to the note as stored now, decided part by part.
struct KeptTypingVerdict {
    Note note;                  // the stored note with every typed part in (merged where it changed since)
    bool bringsBack = false;    // some part holds typing the note does not
    bool changedSince = false;  // some of it was typed over something that changed since
    bool titleBack = false;
    QHash<QString, QString> commentsBack;  // by highlight id: the comment typed
};
KeptTypingVerdict judgeKeptTyping(const Note& stored, const KeptTyping& kept);

// The key a highlight's typed comment is kept under, whatever way its id is spelled.
QString keptCommentKey(const QString& highlightID);

// The comment of highlight `highlightID` as stored: its text, or empty.
QString keptCommentBase(const Note& note, const QString& highlightID);

// How many notes the launch puts typing back into before it waits for their writes.
inline constexpr int putBackBatch = 64;

// From now on, the drafts of a note `library` deletes for good (from the Trash, or emptied with it) are set
// aside: nothing will open that note again. A note another computer deleted leaves its draft waiting.
void followDeletedNotes(NotesLibrary& library);

// At the launch, once the notes are read: reads and judges the drafts a sudden end left off the interface
// thread, and puts the typing back into its notes wherever it was typed over what they still hold, so that
// the note on disk, in search and in every list is whole again without being opened; a draft goes once its
// note is written. Drafts of notes changed since wait for the reader, which shows what it merged; drafts of
// notes this read did not find wait for a read that finds them. A damaged draft (or one larger than any
// note) is set aside once, never deleted; one its access rights keep from being read stays where it is; so are the drafts of notes deleted for good from now on (`followDeletedNotes`). A
// draft whose note a reader opened meanwhile is that reader's. Answers how many notes were written back.
QCoro::Task<int> restoreKeptTyping(NotesLibrary& library);

}  // namespace corvella
