#include "Corvella/reader/KeptTyping.h"

#include "Corvella/library/NotesLibrary.h"
#include "Corvella/notes/NoteVersions.h"
#include "Corvella/notes/RecordCoders.h"
#include "Corvella/reader/NoteDraftKeeper.h"
#include "TessalineUtils/FileStamp.h"
#include "TessalineUtils/Logging.h"
#include "TessalineUtils/LongJobs.h"
#include "TessalineUtils/PoolJob.h"
#include "TessalineUtils/QuitSequence.h"
#include "TessalineUtils/SafeFiles.h"
#include "TessalineUtils/TimerWaits.h"

#include <algorithm>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QSet>
#include <QThreadPool>

CORVELLA_LOG(lcKeptTyping, "KeptTyping")

namespace corvella {

namespace {

// A part is written with a digest of its base, which a damaged draft fails.
QJsonObject toJson(const TypedPart& part) {
    return {{QStringLiteral("base"), part.base},
            {QStringLiteral("baseDigest"), versionDigest(part.base)},
            {QStringLiteral("text"), part.text}};
}

// Drafts of older builds hold the file's version as "base" and, where the typing was typed over something
// else, that as "over": the version the typing grew from. What they add ("saving", "lineage") is not needed.
TypedPart partFromJson(const QJsonObject& o) {
    TypedPart part{RecordFields::requiredString(o, QStringLiteral("base")),
                   RecordFields::requiredString(o, QStringLiteral("text"))};
    if (const std::optional<QString> over = RecordFields::optionalString(o, QStringLiteral("over"))) part.base = *over;
    if (const std::optional<QString> digest = RecordFields::optionalString(o, QStringLiteral("baseDigest"));
        digest && *digest != versionDigest(part.base))
        throw RecordDecodingError(QStringLiteral("a part's base is not the version its digest names"));
    return part;
}

// One part merged into what is stored now (`trimmed`: a title or a comment, compared as shown).
struct PartMet {
    bool typed = false;     // the typing is not its base
    bool brings = false;    // the merge changes what is stored
    bool conflict = false;  // both changed the same words differently
    bool changedSince = false;
    QString merged;
};
PartMet meet(const TypedPart& part, const QString& stored, bool trimmed) {
    const auto shown = [trimmed](const QString& s) { return trimmed ? s.trimmed() : s; };
    PartMet met;
    met.merged = stored;
    if (shown(part.text) == shown(part.base)) return met;
    met.typed = true;
    const MergedText merged = merge3(shown(part.base), shown(part.text), shown(stored));
    if (!merged.clean) {
        met.conflict = true;
        return met;
    }
    if (merged.text == shown(stored)) return met;
    met.brings = true;
    met.changedSince = shown(stored) != shown(part.base);
    met.merged = merged.text;
    return met;
}

}  // namespace

QByteArray encodeKeptTyping(const KeptTyping& kept) {
    QJsonObject o = toJson(kept.body);
    if (kept.unwritten) o.insert(QStringLiteral("note"), toJson(*kept.unwritten));
    if (kept.title) o.insert(QStringLiteral("title"), toJson(*kept.title));
    if (!kept.comments.isEmpty()) {
        QJsonObject comments;
        for (auto it = kept.comments.begin(); it != kept.comments.end(); ++it) comments.insert(it.key(), toJson(*it));
        o.insert(QStringLiteral("comments"), comments);
    }
    return RecordCoders::encode(o);
}

std::optional<KeptTyping> decodeKeptTyping(const QByteArray& data, QString* why) {
    try {
        const QJsonObject o = RecordCoders::decodeObject(data);
        KeptTyping kept{partFromJson(o), std::nullopt, {}, std::nullopt};
        if (const auto note = RecordFields::optionalObject(o, QStringLiteral("note"))) kept.unwritten = Note::fromJson(*note);
        if (const auto title = RecordFields::optionalObject(o, QStringLiteral("title"))) kept.title = partFromJson(*title);
        if (const auto comments = RecordFields::optionalObject(o, QStringLiteral("comments")))
            for (auto it = comments->begin(); it != comments->end(); ++it) {
                if (!it->isObject()) throw RecordDecodingError(QStringLiteral("a comment is not an object"));
                kept.comments.insert(it.key(), partFromJson(it->toObject()));
            }
        return kept;
    } catch (const RecordDecodingError& e) {
        if (why) *why = e.message();
        return std::nullopt;
    }
}

KeptTypingVerdict judgeKeptTyping(const Note& stored, const KeptTyping& kept) {
    KeptTypingVerdict verdict{stored};
    const auto take = [&verdict](const PartMet& met) {
        verdict.conflicted = verdict.conflicted || met.conflict;
        if (!met.brings) return false;
        verdict.bringsBack = true;
        verdict.changedSince = verdict.changedSince || met.changedSince;
        return true;
    };
    if (const PartMet body = meet(kept.body, stored.body, false); take(body)) verdict.note.body = body.merged;
    // A cleared title is never kept: saved, it becomes a title made from the text.
    if (kept.title && !kept.title->text.trimmed().isEmpty())
        if (const PartMet title = meet(*kept.title, stored.title, true); take(title)) {
            verdict.note.title = title.merged;
            verdict.titleBack = true;
        }
    for (auto it = kept.comments.begin(); it != kept.comments.end(); ++it) {
        const QUuid id = QUuid::fromString(it.key());
        for (Highlight& h : verdict.note.highlights) {
            if (h.id != id) continue;
            const PartMet comment = meet(*it, h.comment.value_or(QString()), true);
            if (!take(comment)) continue;
            h.comment = comment.merged.isEmpty() ? std::nullopt : std::optional<QString>(comment.merged);
            verdict.commentsBack.insert(it.key(), comment.merged);
        }
    }
    return verdict;
}

QString keptCommentKey(const QString& highlightID) {
    return QUuid::fromString(highlightID).toString(QUuid::WithoutBraces).toUpper();
}

QString keptCommentBase(const Note& note, const QString& highlightID) {
    const QUuid wanted = QUuid::fromString(highlightID);
    for (const Highlight& h : note.highlights)
        if (h.id == wanted) return h.comment.value_or(QString());
    return {};
}

namespace {

// What the launch does with the drafts of one note, decided off the interface thread.
struct DraftAtLaunch {
    enum class Action { putBack, spent, beside, waits };
    QUuid id;
    Action action = Action::waits;
    Note judgedAgainst;  // the note as held when it was judged
    KeptTyping kept;
    Note typed;  // putBack: the note with the typing in
};

// The typing of `kept` (its title, body and comments) as a note of its own beside `note`.
Note typingBesideOf(const Note& note, const KeptTyping& kept) {
    QStringList comments;
    for (const TypedPart& comment : kept.comments) comments.append(comment.text);
    return typingBeside(note, kept.title ? kept.title->text : QString(), kept.body.text, comments);
}

// The note beside made of a draft's typing, and its own draft when it was not there before.
struct BesideAtLaunch {
    Note beside;
    std::optional<tessaline::FileStamp> draft;
};
BesideAtLaunch besideAtLaunch(const Note& note, const KeptTyping& kept, const QList<Note>& notes,
                              const QList<Note>& trashed) {
    BesideAtLaunch made{typingBesideOf(note, kept), std::nullopt};
    const auto named = [&made](const Note& n) { return n.id == made.beside.id; };
    if (std::none_of(notes.begin(), notes.end(), named) && std::none_of(trashed.begin(), trashed.end(), named))
        made.draft = NoteDraftKeeper::keepTyped(made.beside);
    return made;
}

// Typed over what the note still holds: put back. The note holds it: spent. In conflict with a change since: beside
// the note. Merged with a change since: the reader shows what came of it.
DraftAtLaunch::Action actionFor(const KeptTypingVerdict& verdict) {
    if (verdict.conflicted) return DraftAtLaunch::Action::beside;
    if (verdict.changedSince) return DraftAtLaunch::Action::waits;
    return verdict.bringsBack ? DraftAtLaunch::Action::putBack : DraftAtLaunch::Action::spent;
}

struct LaunchScan {
    QList<DraftAtLaunch> drafts;
    int setAside = 0;
    QStringList setAsideIn;
    QSet<QUuid> waiting;  // notes with drafts this read did not find: their drafts wait for a read that does
};

// The newest copy of a note's drafts that can be read; the damaged ones before it are set aside once
// (`setAsideDamaged`: else they stay, as the drafts of a note this read did not find do).
std::optional<KeptTyping> newestReadable(const QList<NoteDraftKeeper::Copy>& copies, LaunchScan& scan,
                                         bool setAsideDamaged) {
    std::optional<KeptTyping> kept;
    for (const NoteDraftKeeper::Copy& copy : copies) {
        QString why;
        const std::optional<tessaline::FileStamp> stamp = tessaline::FileStamp::of(copy.file);
        const auto data = tessaline::readRecordFile(copy.file, draftSizeLimit);
        if (data) kept = decodeKeptTyping(*data, &why);
        if (kept) {
            kept->stamp = stamp;
            return kept;
        }
        if (!data) why = data.error().message;
        // Newest first: an older copy is the best there is of the typing. What cannot be read now only
        // because of its access stays for a later launch.
        const bool damaged =
            setAsideDamaged && (data || data.error().kind == tessaline::FileReadError::Kind::damaged);
        const std::optional<QString> where = damaged ? NoteDraftKeeper::setAside(copy.file) : std::nullopt;
        if (where) {
            ++scan.setAside;
            if (!scan.setAsideIn.contains(*where)) scan.setAsideIn.append(*where);
            qCWarning(lcKeptTyping, "a draft cannot be read and is set aside in %s: %s", qUtf8Printable(*where),
                      qUtf8Printable(why));
        } else {
            qCWarning(lcKeptTyping, "a draft cannot be read and stays where it is: %s", qUtf8Printable(why));
        }
    }
    return std::nullopt;
}

LaunchScan scanDrafts(const QList<Note>& notes, const QList<Note>& trashed) {
    LaunchScan scan;
    QHash<QUuid, const Note*> held;
    held.reserve(notes.size());
    for (const Note& n : notes) held.insert(n.id, &n);
    QSet<QUuid> inTrash;
    for (const Note& n : trashed) inTrash.insert(n.id);

    for (auto& [id, copies] : NoteDraftKeeper::allCopies()) {
        // A note this read did not find may be unreadable for now, renamed away by a sync tool or in a folder
        // unmounted: only its deletion for good here sets its typing aside (`followDeletedNotes`).
        std::optional<KeptTyping> kept = newestReadable(copies, scan, held.contains(id));
        if (!held.contains(id)) {
            // Typing moved into a note of its own whose write did not reach the disk: the note is made now.
            if (kept && kept->unwritten && !inTrash.contains(id)) {
                Note made = *kept->unwritten;
                scan.drafts.append({id, DraftAtLaunch::Action::putBack, {}, std::move(*kept), std::move(made)});
            } else if (!inTrash.contains(id)) {
                scan.waiting.insert(id);
            }
            continue;
        }
        if (!kept) continue;
        const Note& note = *held.value(id);
        KeptTypingVerdict verdict = judgeKeptTyping(note, *kept);
        DraftAtLaunch draft{id, actionFor(verdict), note, std::move(*kept), std::move(verdict.note)};
        scan.drafts.append(std::move(draft));
    }
    return scan;
}

// Whether the draft read at the scan is still the launch's to act on: a reader that opened the note since
// brings it back itself, and typing kept since is another draft.
bool stillTheLaunchs(const DraftAtLaunch& draft, const NotesLibrary& library) {
    if (NoteDraftKeeper::isFollowed(draft.id, &library)) return false;
    const QList<NoteDraftKeeper::Copy> copies = NoteDraftKeeper::copiesOf(draft.id);
    return !copies.isEmpty() && tessaline::FileStamp::of(copies.first().file) == draft.kept.stamp;
}

// Once a later read of the library finds one of `waiting` (a note whole again, its folder back), the drafts
// are looked at again, as at the launch.
void whenAnyIsRead(NotesLibrary& library, const QSet<QUuid>& waiting) {
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = QObject::connect(&library, &NotesLibrary::notesChanged, &library, [&library, waiting, connection] {
        // Once over the notes, whatever the number of drafts waiting (orphans of notes deleted elsewhere).
        const QList<Note>& notes = library.notes();
        if (std::none_of(notes.begin(), notes.end(), [&](const Note& note) { return waiting.contains(note.id); }))
            return;
        QObject::disconnect(*connection);
        auto restoring = restoreKeptTyping(library);
        Q_UNUSED(restoring);
    });
}

}  // namespace

void followDeletedNotes(NotesLibrary& library) {
    // Once per library, whoever asks.
    static const char* const followed = "corvella.followsDeletedNotes";
    if (library.property(followed).toBool()) return;
    library.setProperty(followed, true);
    QObject::connect(&library, &NotesLibrary::noteDeletedForGood, &library,
                     [](const QUuid& id) { NoteDraftKeeper::setAsideDraftsOf(id); });
}

QCoro::Task<int> restoreKeptTyping(NotesLibrary& library) {
    QPointer<NotesLibrary> alive(&library);
    followDeletedNotes(library);
    // The lists are shared, not copied: the pool reads a snapshot while the library goes on.
    const QList<Note> notes = library.notes();
    const QList<Note> trashed = library.trashed();
    auto scanning = tessaline::runOnPool(tessaline::longJobs(), [notes, trashed] { return scanDrafts(notes, trashed); });
    LaunchScan scan = co_await std::move(scanning);
    if (!alive) co_return 0;
    if (scan.setAside > 0)
        qCInfo(lcKeptTyping, "set aside %d drafts that cannot be read, in %s", scan.setAside,
               qUtf8Printable(scan.setAsideIn.join(QStringLiteral(", "))));
    if (!scan.waiting.isEmpty()) {
        qCInfo(lcKeptTyping, "%lld drafts wait for notes this read did not find", qlonglong(scan.waiting.size()));
        whenAnyIsRead(library, scan.waiting);
    }

    auto written = std::make_shared<int>(0);
    int handed = 0;
    int inBatch = 0;
    // Every list on show is rebuilt once per batch, not once per note.
    std::optional<NotesLibrary::HeldChanges> held;
    for (DraftAtLaunch& draft : scan.drafts) {
        if (!held) held.emplace(library);
        // A quit stops the put-back between batches: what was not handed over stays in its draft.
        if (tessaline::QuitSequence::isQuitting()) break;
        std::optional<Note> now = library.lookupNote(draft.id);
        if ((!now && !draft.kept.unwritten) || !stillTheLaunchs(draft, library)) continue;
        if (now && !(*now == draft.judgedAgainst)) {
            // Changed while the drafts were read: judged again against what is held now.
            KeptTypingVerdict verdict = judgeKeptTyping(*now, draft.kept);
            draft.action = actionFor(verdict);
            draft.typed = std::move(verdict.note);
        }
        const QUuid id = draft.id;
        switch (draft.action) {
            case DraftAtLaunch::Action::waits:
                qCInfo(lcKeptTyping, "a draft waits for its note to open: the note changed since");
                break;
            case DraftAtLaunch::Action::spent:
                // The note holds it; gone once that is on disk too (a write of it may still be queued).
                library.afterNoteWrite(id, [id, stamp = draft.kept.stamp] { NoteDraftKeeper::removeIfStill(id, stamp); });
                break;
            case DraftAtLaunch::Action::beside: {
                // Shown now, not when the note is next opened: the note keeps its text, the typing stands beside it.
                // Named (a digest of the typing) and kept as the new note's own draft off this thread, as a reader
                // keeps it: the note's draft goes once the note beside is on disk, and a reader that opens the note
                // meanwhile finds the note beside made and lets its own draft go.
                held.reset();
                auto making = tessaline::runOnPool(
                    tessaline::longJobs(), [note = *now, kept = draft.kept, notes = library.notes(),
                                            trashed = library.trashed()] { return besideAtLaunch(note, kept, notes, trashed); });
                const BesideAtLaunch made = co_await std::move(making);
                if (!alive) co_return handed;
                qCInfo(lcKeptTyping, "a draft could not be merged with a change made to its note since; it is kept "
                                     "in a note of its own");
                const QUuid besideID = made.beside.id;
                if (!library.lookupNoteIncludingTrash(besideID)) library.saveNote(made.beside, false);
                if (made.draft)
                    library.afterNoteWrite(besideID, [besideID, stamp = *made.draft] {
                        NoteDraftKeeper::removeIfStill(besideID, stamp);
                    });
                library.afterNoteWrite(besideID,
                                       [id, stamp = draft.kept.stamp] { NoteDraftKeeper::removeIfStill(id, stamp); });
                library.tellKeptBeside(id, besideID);
                ++inBatch;
                break;
            }
            case DraftAtLaunch::Action::putBack:
                library.saveNote(draft.typed, true);
                // Only once the note is on disk: a write that fails (the folder still full) keeps it.
                library.afterNoteWrite(id, [id, written, stamp = draft.kept.stamp] {
                    ++*written;
                    NoteDraftKeeper::removeIfStill(id, stamp);
                });
                ++handed;
                ++inBatch;
                break;
        }
        // Written a batch at a time, so that a quit meanwhile waits for one batch, never for thousands.
        if (inBatch == putBackBatch) {
            inBatch = 0;
            held.reset();
            auto batch = library.drain();
            co_await std::move(batch);
            if (!alive) co_return handed;
        }
    }
    held.reset();
    if (handed == 0) co_return 0;
    auto draining = library.drain();
    co_await std::move(draining);
    // The calls the writes queued for this thread run first.
    auto turn = tessaline::sleepFor(std::chrono::milliseconds(0));
    co_await std::move(turn);
    if (!alive) co_return handed;
    if (*written > 0)
        qCInfo(lcKeptTyping, "typing kept from before a sudden end went back into %d notes", *written);
    if (*written < handed)
        qCWarning(lcKeptTyping, "typing kept from before a sudden end could not be written into %d notes yet; "
                                "their drafts stay",
                  handed - *written);
    co_return handed;
}

}  // namespace corvella
