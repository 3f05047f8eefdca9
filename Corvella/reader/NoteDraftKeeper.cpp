#include "Corvella/reader/NoteDraftKeeper.h"

#include "Corvella/notes/RecordCoders.h"
#include "Corvella/reader/NoteBodyDraft.h"
#include "TessalineUtils/Logging.h"
#include "TessalineUtils/Paths.h"
#include "TessalineUtils/SafeFiles.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

CORVELLA_LOG(lcNoteDraft, "NoteDraft")

namespace corvella {

namespace {

using Typed = NoteDraftKeeper::Typed;

QJsonObject toJson(const Typed& typed) {
    return {{QStringLiteral("base"), typed.base}, {QStringLiteral("text"), typed.text}};
}

Typed typedFromJson(const QJsonObject& o) {
    return {RecordFields::requiredString(o, QStringLiteral("base")), RecordFields::requiredString(o, QStringLiteral("text"))};
}

QByteArray encode(const NoteDraftKeeper::Kept& kept) {
    QJsonObject o = toJson(Typed{kept.base, kept.text});
    if (kept.title) o.insert(QStringLiteral("title"), toJson(*kept.title));
    if (!kept.comments.isEmpty()) {
        QJsonObject comments;
        for (auto it = kept.comments.begin(); it != kept.comments.end(); ++it) comments.insert(it.key(), toJson(*it));
        o.insert(QStringLiteral("comments"), comments);
    }
    return RecordCoders::encode(o);
}

QString fileIn(const QString& folder, const QUuid& id) {
    return folder + u'/' + RecordCoders::encodeUuid(id) + QStringLiteral(".json");
}

// The draft of note `id` a folder holds, the latest written first.
struct Found {
    QString file;
    QByteArray data;
};
QList<Found> found(const QUuid& id) {
    QList<std::pair<QDateTime, Found>> all;
    for (const QString& folder : NoteDraftKeeper::folders()) {
        const QString file = fileIn(folder, id);
        if (auto data = tessaline::readRecordFile(file)) all.append({QFileInfo(file).lastModified(), {file, *data}});
    }
    // Stable: of two written in the same instant, the folder tried first wins.
    std::stable_sort(all.begin(), all.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    QList<Found> files;
    for (auto& [when, f] : all) files.append(std::move(f));
    return files;
}

void removeFile(const QString& file, const char* what) {
    if (!QFile::remove(file) && QFile::exists(file)) qCWarning(lcNoteDraft, "could not remove %s", what);
}

QSet<NoteDraftKeeper*>& keepers() {
    static QSet<NoteDraftKeeper*> all;
    return all;
}

}  // namespace

NoteDraftKeeper::NoteDraftKeeper(QObject* parent) : QObject(parent) {
    pause_.setSingleShot(true);
    connect(&pause_, &QTimer::timeout, this, &NoteDraftKeeper::write);
    keepers().insert(this);
}

NoteDraftKeeper::~NoteDraftKeeper() {
    keepers().remove(this);
    flush();
}

QStringList NoteDraftKeeper::folders() {
    const QString drafts = QStringLiteral("/Drafts");
    QStringList all{tessaline::Paths::stateFolder() + drafts};
    if (const QString runtime = tessaline::Paths::runtimeFolder(); !runtime.isEmpty()) all.append(runtime + drafts);
    all.append(tessaline::Paths::dataFolder() + drafts);
    return all;
}

QString NoteDraftKeeper::folder() {
    return folders().first();
}

QString NoteDraftKeeper::draftFile(const QUuid& id) {
    return fileIn(folder(), id);
}

bool NoteDraftKeeper::anyTypingAtRisk() {
    bool atRisk = false;
    for (NoteDraftKeeper* keeper : keepers()) {
        // Tried again, not only written when pending: space may have been freed since.
        if (keeper->unkept_ && keeper->isEdited())
            keeper->write();
        else
            keeper->flush();
        atRisk = atRisk || keeper->typingAtRisk();
    }
    return atRisk;
}

bool NoteDraftKeeper::typingAtRisk() const {
    // Typing handed to a save is safe once the note is written; until its write fails, it is taken to.
    return id_ && unkept_ && (isEdited() || (noteWriteFailed && noteWriteFailed()));
}

std::optional<NoteDraftKeeper::Kept> NoteDraftKeeper::read(const QUuid& id) {
    const QList<Found> files = found(id);
    if (files.isEmpty()) return std::nullopt;
    const QByteArray& data = files.first().data;
    try {
        const QJsonObject o = RecordCoders::decodeObject(data);
        const Typed body = typedFromJson(o);
        Kept kept{body.base, body.text, std::nullopt, {}, data};
        if (const auto title = RecordFields::optionalObject(o, QStringLiteral("title"))) kept.title = typedFromJson(*title);
        if (const auto comments = RecordFields::optionalObject(o, QStringLiteral("comments")))
            for (auto it = comments->begin(); it != comments->end(); ++it)
                kept.comments.insert(it.key(), typedFromJson(it->toObject()));
        return kept;
    } catch (const RecordDecodingError& e) {
        qCWarning(lcNoteDraft, "draft unreadable, left as it is: %s", qUtf8Printable(e.message()));
        return std::nullopt;
    }
}

QList<QUuid> NoteDraftKeeper::keptNotes() {
    QSet<QUuid> ids;
    for (const QString& folder : folders())
        for (const QString& name : QDir(folder).entryList({QStringLiteral("*.json")}, QDir::Files)) {
            if (const auto id = RecordCoders::decodeUuid(name.chopped(5))) ids.insert(*id);
        }
    return ids.values();
}

void NoteDraftKeeper::removeIfStill(const QUuid& id, const QByteArray& written) {
    for (const Found& f : found(id))
        if (f.data == written) removeFile(f.file, "a saved note's draft");
}

void NoteDraftKeeper::follow(const std::optional<QUuid>& id, const NoteBodyDraft& body) {
    if (id != id_) {
        flush();
        id_ = id;
        pending_ = {};
        handedOver_ = false;
        written_.reset();
        unkept_ = false;
        if (id)
            if (const QList<Found> files = found(*id); !files.isEmpty()) {
                written_ = files.first().data;
                // The latest is the one read back: older copies (a folder that could not be written for a
                // while) would come back after it is saved.
                for (qsizetype i = 1; i < files.size(); ++i) removeFile(files[i].file, "an older draft");
            }
    }
    if (!id_) return;
    bodyEdited_ = body.isEdited();
    pending_.base = body.base();
    pending_.text = body.text();
    changed();
}

void NoteDraftKeeper::followTitle(const QString& stored, const QString& typed) {
    if (!id_) return;
    std::optional<Typed> title;
    // A cleared title is not worth keeping: saved, it becomes a title made from the text.
    if (!typed.trimmed().isEmpty() && typed.trimmed() != stored) title = Typed{stored, typed};
    if (title == pending_.title) return;
    pending_.title = title;
    changed();
}

void NoteDraftKeeper::followComment(const QString& id, const QString& stored, const QString& typed) {
    if (!id_) return;
    const bool edited = typed.trimmed() != stored.trimmed();
    const auto at = pending_.comments.constFind(id);
    if (edited ? (at != pending_.comments.constEnd() && *at == Typed{stored, typed}) : at == pending_.comments.constEnd())
        return;
    if (edited)
        pending_.comments.insert(id, Typed{stored, typed});
    else
        pending_.comments.remove(id);
    changed();
}

bool NoteDraftKeeper::isEdited() const {
    return bodyEdited_ || pending_.title || !pending_.comments.isEmpty();
}

void NoteDraftKeeper::changed() {
    if (!isEdited() && (!written_ || handedOver_)) {
        // Nothing typed that is not stored: no draft is needed, and one handed to a save goes with the save.
        pause_.stop();
        unwrittenSince_.invalidate();
        if (handedOver_) written_.reset();
        handedOver_ = false;
        return;
    }
    if (!unwrittenSince_.isValid()) unwrittenSince_.start();
    if (unwrittenSince_.elapsed() >= longestUnwrittenMs)
        write();
    else
        pause_.start(pauseMs);
}

void NoteDraftKeeper::flush() {
    if (pause_.isActive()) write();
}

std::optional<QByteArray> NoteDraftKeeper::saving() {
    if (!id_) return std::nullopt;
    if (isEdited() && written_ != encode(pending_)) write();
    if (written_) handedOver_ = true;
    return written_;
}

void NoteDraftKeeper::keepForFailedWrite() {
    if (!written_ || isEdited()) return;
    pause_.stop();
    unwrittenSince_.invalidate();
    written_.reset();
    handedOver_ = false;
}

void NoteDraftKeeper::write() {
    pause_.stop();
    unwrittenSince_.invalidate();
    if (!id_) return;
    if (!isEdited()) {
        // Typed back to what is stored.
        if (written_)
            for (const Found& f : found(*id_)) removeFile(f.file, "a draft no longer needed");
        written_.reset();
        handedOver_ = false;
        unkept_ = false;
        return;
    }
    const QByteArray data = encode(pending_);
    QStringList failures;
    QString keptIn;
    for (const QString& folder : folders()) {
        if (!tessaline::Paths::makePrivateFolder(folder)) {
            failures.append(QStringLiteral("%1: the folder could not be made").arg(folder));
            continue;
        }
        if (auto failure = tessaline::writeFileAtomically(fileIn(folder, *id_), data)) {
            failures.append(QStringLiteral("%1: %2").arg(folder, *failure));
            continue;
        }
        keptIn = folder;
        break;
    }
    if (keptIn.isEmpty()) {
        // Told once per run of failures: typing goes on failing every pause.
        if (!unkept_)
            qCWarning(lcNoteDraft, "typing could be kept in no drafts folder: %s",
                      qUtf8Printable(failures.join(QStringLiteral("; "))));
        unkept_ = true;
        return;
    }
    if (!failures.isEmpty() && (unkept_ || keptIn_ != keptIn))
        qCInfo(lcNoteDraft, "a draft is kept in %s: %s", qUtf8Printable(keptIn),
               qUtf8Printable(failures.join(QStringLiteral("; "))));
    keptIn_ = keptIn;
    // A copy an earlier write left in another folder would be older than this one: it goes.
    for (const Found& f : found(*id_))
        if (!f.file.startsWith(keptIn + u'/')) removeFile(f.file, "an older draft");
    written_ = data;
    handedOver_ = false;
    unkept_ = false;
}

}  // namespace corvella
