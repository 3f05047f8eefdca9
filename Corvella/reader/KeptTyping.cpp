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
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QPointer>
#include <QSet>
#include <QThreadPool>

CORVELLA_LOG(lcKeptTyping, "KeptTyping")

namespace corvella {

namespace {

QJsonObject toJson(const TypedPart& part) {
    QJsonObject o{{QStringLiteral("base"), part.base}, {QStringLiteral("text"), part.text}};
    if (part.saving) o.insert(QStringLiteral("saving"), *part.saving);
    if (part.over && *part.over != part.base) o.insert(QStringLiteral("over"), *part.over);
    if (!part.lineage.isEmpty()) o.insert(QStringLiteral("lineage"), QJsonArray::fromStringList(part.lineage));
    return o;
}

TypedPart partFromJson(const QJsonObject& o) {
    TypedPart part{RecordFields::requiredString(o, QStringLiteral("base")),
                   RecordFields::requiredString(o, QStringLiteral("text")),
                   RecordFields::optionalString(o, QStringLiteral("saving")),
                   RecordFields::optionalString(o, QStringLiteral("over")),
                   {}};
    const QJsonValue lineage = o.value(QStringLiteral("lineage"));
    if (!lineage.isUndefined() && !lineage.isNull()) {
        if (!lineage.isArray()) throw RecordDecodingError(QStringLiteral("a lineage is not a list"));
        for (const QJsonValue& digest : lineage.toArray()) {
            if (!digest.isString()) throw RecordDecodingError(QStringLiteral("a lineage holds a non-text"));
            part.lineage.append(digest.toString());
        }
    }
    return part;
}

// What the typing grew from: the version it was typed over, and every version of its lineage (`trimmed`:
// compared as a title or a comment is shown).
bool grewFrom(const TypedPart& part, const QString& version, bool trimmed = false) {
    const auto shown = [trimmed](const QString& s) { return trimmed ? s.trimmed() : s; };
    if (shown(version) == shown(part.over.value_or(part.base))) return true;
    if (part.saving && shown(version) == shown(*part.saving)) return true;
    return !trimmed && !part.lineage.isEmpty() && part.lineage.contains(typedDigest(version));
}

// Whether `stored`, changed at the very place the typing changed `base`, holds the typing's change: the
// other change took the typing in and added to it there (another copy of the app that merged this typing
// and typed on, a save that reached the disk before the end and was changed since). Only on word bounds:
// a lone character typed is not taken as held because the other side wrote one like it.
bool holdsTypedChange(const QString& base, const QString& text, const QString& stored) {
    const auto prefix = [](const QString& a, const QString& b) {
        qsizetype n = 0;
        while (n < a.size() && n < b.size() && a[n] == b[n]) ++n;
        return n;
    };
    const auto suffix = [](const QString& a, const QString& b, qsizetype limit) {
        qsizetype n = 0;
        while (n < limit && a[a.size() - 1 - n] == b[b.size() - 1 - n]) ++n;
        return n;
    };
    // Each side's change as one span of the base replaced.
    const qsizetype typedFrom = prefix(base, text);
    const qsizetype typedTail = suffix(base, text, std::min(base.size(), text.size()) - typedFrom);
    const qsizetype storedFrom = prefix(base, stored);
    const qsizetype storedTail = suffix(base, stored, std::min(base.size(), stored.size()) - storedFrom);
    if (typedFrom != storedFrom || typedTail != storedTail) return false;
    const QString typed = text.mid(typedFrom, text.size() - typedTail - typedFrom);
    const QString other = stored.mid(storedFrom, stored.size() - storedTail - storedFrom);
    if (typed.isEmpty() || typed.size() >= other.size()) return false;
    // Only where the span replaced is empty (both inserted at one place): a replacement may be undone by
    // the other side's own.
    if (base.size() - typedTail != typedFrom) return false;
    const auto bound = [](QChar c) { return c.isSpace(); };
    if (other.endsWith(typed) && (bound(typed.front()) || bound(other[other.size() - typed.size() - 1])))
        return true;
    return other.startsWith(typed) && (bound(typed.back()) || bound(other[typed.size()]));
}

}  // namespace

QString typedDigest(const QString& text) {
    return versionDigest(text);
}

QByteArray encodeKeptTyping(const KeptTyping& kept) {
    QJsonObject o = toJson(kept.body);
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

TypedFit typedFit(const TypedPart& part, const QString& stored, bool trimmed) {
    const auto shown = [trimmed](const QString& s) { return trimmed ? s.trimmed() : s; };
    const QString text = shown(part.text);
    const QString now = shown(stored);
    if (text == shown(part.base)) return TypedFit::notTyped;
    if (text == now) return TypedFit::alreadyIn;
    if (grewFrom(part, stored, trimmed)) return TypedFit::typedOver;
    if (!trimmed && holdsTypedChange(part.base, part.text, stored)) return TypedFit::alreadyIn;
    return TypedFit::changedSince;
}

QString mergeTypedBody(const QString& base, const QString& text, const QString& stored) {
    if (stored == base) return text;
    if (stored.startsWith(base)) return text + stored.mid(base.size());
    if (text.isEmpty()) return stored;
    return text + QStringLiteral("\n\n") + stored;
}

KeptTypingVerdict judgeKeptTyping(const Note& stored, const KeptTyping& kept) {
    KeptTypingVerdict verdict{stored};
    const auto bringBack = [&verdict](TypedFit fit) {
        if (fit != TypedFit::typedOver && fit != TypedFit::changedSince) return false;
        verdict.bringsBack = true;
        verdict.changedSince = verdict.changedSince || fit == TypedFit::changedSince;
        return true;
    };
    const TypedFit body = typedFit(kept.body, stored.body, false);
    if (bringBack(body)) {
        if (body == TypedFit::typedOver) {
            verdict.note.body = kept.body.text;
        } else {
            // The newest version the typing grew from that the stored body was changed over: the user's own save
            // that reached the disk, what the typing was typed over, or the file as it held when the typing was
            // kept.
            QString base = kept.body.over.value_or(kept.body.base);
            for (const std::optional<QString>& version :
                 {kept.body.saving, kept.body.over, std::optional<QString>(kept.body.base)}) {
                if (!version || !stored.body.startsWith(*version) || !grewFrom(kept.body, *version)) continue;
                base = *version;
                break;
            }
            verdict.note.body = mergeTypedBody(base, kept.body.text, stored.body);
        }
    }
    // A cleared title is never kept: saved, it becomes a title made from the text.
    if (kept.title && !kept.title->text.trimmed().isEmpty() && bringBack(typedFit(*kept.title, stored.title, true))) {
        verdict.note.title = kept.title->text.trimmed();
        verdict.titleBack = true;
    }
    for (auto it = kept.comments.begin(); it != kept.comments.end(); ++it) {
        const QUuid id = QUuid::fromString(it.key());
        for (Highlight& h : verdict.note.highlights) {
            if (h.id != id || !bringBack(typedFit(*it, h.comment.value_or(QString()), true))) continue;
            const QString text = it->text.trimmed();
            h.comment = text.isEmpty() ? std::nullopt : std::optional<QString>(text);
            verdict.commentsBack.insert(it.key(), it->text);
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
    enum class Action { putBack, spent, waits };
    QUuid id;
    Action action = Action::waits;
    Note judgedAgainst;  // the note as held when it was judged
    KeptTyping kept;
    Note typed;  // putBack: the note with the typing in
};

struct LaunchScan {
    QList<DraftAtLaunch> drafts;
    int setAside = 0;
    QStringList setAsideIn;
    QSet<QUuid> waiting;  // notes with drafts this read did not find: their drafts wait for a read that does
};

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
        if (!held.contains(id)) {
            if (!inTrash.contains(id)) scan.waiting.insert(id);
            continue;
        }
        std::optional<KeptTyping> kept;
        for (const NoteDraftKeeper::Copy& copy : copies) {
            QString why;
            const std::optional<tessaline::FileStamp> stamp = tessaline::FileStamp::of(copy.file);
            const auto data = tessaline::readRecordFile(copy.file);
            if (data) kept = decodeKeptTyping(*data, &why);
            if (kept) {
                kept->stamp = stamp;
                break;
            }
            if (!data) why = data.error().message;
            // Newest first: an older copy is the best there is of the typing. What cannot be read now only
            // because of its access stays for a later launch.
            const bool damaged = data || data.error().kind == tessaline::FileReadError::Kind::damaged;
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
        if (!kept) continue;
        const Note& note = *held.value(id);
        KeptTypingVerdict verdict = judgeKeptTyping(note, *kept);
        DraftAtLaunch draft{id, DraftAtLaunch::Action::waits, note, std::move(*kept), {}};
        if (!verdict.bringsBack) {
            draft.action = DraftAtLaunch::Action::spent;
        } else if (!verdict.changedSince) {
            draft.action = DraftAtLaunch::Action::putBack;
            draft.typed = std::move(verdict.note);
        }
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
        if (!now || !stillTheLaunchs(draft, library)) continue;
        if (!(*now == draft.judgedAgainst)) {
            // Changed while the drafts were read: judged again against what is held now.
            KeptTypingVerdict verdict = judgeKeptTyping(*now, draft.kept);
            draft.action = !verdict.bringsBack    ? DraftAtLaunch::Action::spent
                           : verdict.changedSince ? DraftAtLaunch::Action::waits
                                                  : DraftAtLaunch::Action::putBack;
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
