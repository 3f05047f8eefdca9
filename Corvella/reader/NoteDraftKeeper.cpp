#include "Corvella/reader/NoteDraftKeeper.h"

#include "Corvella/notes/RecordCoders.h"
#include "Corvella/reader/NoteBodyDraft.h"
#include "TessalineUtils/Logging.h"
#include "TessalineUtils/Paths.h"
#include "TessalineUtils/SafeFiles.h"

#include <QFile>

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

}  // namespace

NoteDraftKeeper::NoteDraftKeeper(QObject* parent) : QObject(parent) {
    pause_.setSingleShot(true);
    connect(&pause_, &QTimer::timeout, this, &NoteDraftKeeper::write);
}

NoteDraftKeeper::~NoteDraftKeeper() {
    flush();
}

QString NoteDraftKeeper::folder() {
    return tessaline::Paths::dataFolder() + QStringLiteral("/Drafts");
}

QString NoteDraftKeeper::draftFile(const QUuid& id) {
    return folder() + u'/' + RecordCoders::encodeUuid(id) + QStringLiteral(".json");
}

std::optional<NoteDraftKeeper::Kept> NoteDraftKeeper::read(const QUuid& id) {
    const auto data = tessaline::readRecordFile(draftFile(id));
    if (!data) return std::nullopt;
    try {
        const QJsonObject o = RecordCoders::decodeObject(*data);
        const Typed body = typedFromJson(o);
        Kept kept{body.base, body.text, std::nullopt, {}};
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

void NoteDraftKeeper::removeIfStill(const QUuid& id, const QByteArray& written) {
    const QString file = draftFile(id);
    const auto data = tessaline::readRecordFile(file);
    if (data && *data == written && !QFile::remove(file) && QFile::exists(file))
        qCWarning(lcNoteDraft, "could not remove a saved note's draft");
}

void NoteDraftKeeper::follow(const std::optional<QUuid>& id, const NoteBodyDraft& body) {
    if (id != id_) {
        flush();
        id_ = id;
        pending_ = {};
        handedOver_ = false;
        written_.reset();
        if (id)
            if (auto data = tessaline::readRecordFile(draftFile(*id))) written_ = *data;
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
        if (written_ && !QFile::remove(draftFile(*id_)) && QFile::exists(draftFile(*id_)))
            qCWarning(lcNoteDraft, "could not remove a draft no longer needed");
        written_.reset();
        handedOver_ = false;
        return;
    }
    const QByteArray data = encode(pending_);
    if (!tessaline::Paths::makePrivateFolder(folder())) {
        qCWarning(lcNoteDraft, "could not make the drafts folder");
        return;
    }
    if (auto failure = tessaline::writeFileAtomically(draftFile(*id_), data)) {
        qCWarning(lcNoteDraft, "could not keep a draft: %s", qUtf8Printable(*failure));
        return;
    }
    written_ = data;
    handedOver_ = false;
}

}  // namespace corvella
