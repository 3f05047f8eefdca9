#include "Corvella/reader/KeptTyping.h"

#include "Corvella/library/NotesLibrary.h"
#include "Corvella/notes/RecordCoders.h"
#include "Corvella/reader/NoteDraftKeeper.h"
#include "TessalineUtils/FileStamp.h"
#include "TessalineUtils/Logging.h"
#include "TessalineUtils/LongJobs.h"
#include "TessalineUtils/PoolJob.h"
#include "TessalineUtils/SafeFiles.h"
#include "TessalineUtils/TimerWaits.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QSet>
#include <QThreadPool>

CORVELLA_LOG(lcKeptTyping, "KeptTyping")

namespace corvella {

namespace {

QJsonObject toJson(const TypedPart& part) {
    QJsonObject o{{QStringLiteral("base"), part.base}, {QStringLiteral("text"), part.text}};
    if (part.saving) o.insert(QStringLiteral("saving"), *part.saving);
    return o;
}

TypedPart partFromJson(const QJsonObject& o) {
    return {RecordFields::requiredString(o, QStringLiteral("base")), RecordFields::requiredString(o, QStringLiteral("text")),
            RecordFields::optionalString(o, QStringLiteral("saving"))};
}

}  // namespace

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
    if (now == shown(part.base) || (part.saving && now == shown(*part.saving))) return TypedFit::typedOver;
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
            // The user's own save that reached the disk is the base a later change was made over.
            const QString& base = kept.body.saving && stored.body.startsWith(*kept.body.saving) ? *kept.body.saving
                                                                                               : kept.body.base;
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
};

LaunchScan scanDrafts(const QList<Note>& notes, const QList<Note>& trashed, bool notesAreWhole) {
    LaunchScan scan;
    QHash<QUuid, const Note*> held;
    held.reserve(notes.size());
    for (const Note& n : notes) held.insert(n.id, &n);
    QSet<QUuid> inTrash;
    for (const Note& n : trashed) inTrash.insert(n.id);

    const auto setAside = [&scan](const NoteDraftKeeper::Copy& copy) {
        if (const std::optional<QString> where = NoteDraftKeeper::setAside(copy.file)) {
            ++scan.setAside;
            if (!scan.setAsideIn.contains(*where)) scan.setAsideIn.append(*where);
        }
    };
    for (auto& [id, copies] : NoteDraftKeeper::allCopies()) {
        const bool gone = !held.contains(id) && !inTrash.contains(id);
        if (gone && notesAreWhole) {
            // Its note was deleted for good: nothing will open it, and reading it again every launch would cost.
            for (const NoteDraftKeeper::Copy& copy : copies) setAside(copy);
            continue;
        }
        if (gone || inTrash.contains(id)) continue;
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
            // Newest first: an older copy is the best there is of the typing.
            qCWarning(lcKeptTyping, "a draft cannot be read and is set aside: %s", qUtf8Printable(why));
            setAside(copy);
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

}  // namespace

QCoro::Task<int> restoreKeptTyping(NotesLibrary& library) {
    QPointer<NotesLibrary> alive(&library);
    // The lists are shared, not copied: the pool reads a snapshot while the library goes on.
    const QList<Note> notes = library.notes();
    const QList<Note> trashed = library.trashed();
    // A library that could not read its folder (gone, unmounted) says nothing of which notes are gone.
    const bool notesAreWhole = !library.lastError() && !(notes.isEmpty() && trashed.isEmpty());
    auto scanning = tessaline::runOnPool(tessaline::longJobs(), [notes, trashed, notesAreWhole] {
        return scanDrafts(notes, trashed, notesAreWhole);
    });
    LaunchScan scan = co_await std::move(scanning);
    if (!alive) co_return 0;
    if (scan.setAside > 0)
        qCInfo(lcKeptTyping, "set aside %d drafts that cannot be read or whose note is gone, in %s", scan.setAside,
               qUtf8Printable(scan.setAsideIn.join(QStringLiteral(", "))));

    auto written = std::make_shared<int>(0);
    int handed = 0;
    for (DraftAtLaunch& draft : scan.drafts) {
        std::optional<Note> now = library.lookupNote(draft.id);
        if (!now) continue;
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
                break;
        }
    }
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
