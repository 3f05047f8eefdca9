#include "Corvella/reader/NoteDraftKeeper.h"

#include "Corvella/notes/RecordCoders.h"
#include "Corvella/reader/NoteBodyDraft.h"
#include "TessalineUtils/Logging.h"
#include "TessalineUtils/Paths.h"
#include "TessalineUtils/SafeFiles.h"

#include <QFile>

CORVELLA_LOG(lcNoteDraft, "NoteDraft")

namespace corvella {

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
        return Kept{RecordFields::requiredString(o, QStringLiteral("base")),
                    RecordFields::requiredString(o, QStringLiteral("text"))};
    } catch (const RecordDecodingError& e) {
        qCWarning(lcNoteDraft, "draft unreadable, left as it is: %s", qUtf8Printable(e.message()));
        return std::nullopt;
    }
}

void NoteDraftKeeper::follow(const std::optional<QUuid>& id, const NoteBodyDraft& body) {
    if (id != id_) {
        flush();
        id_ = id;
        written_ = id && QFile::exists(draftFile(*id));
    }
    if (!id_) return;
    if (!body.isEdited()) {
        pause_.stop();
        unwrittenSince_.invalidate();
        // Saved (or typed back to what is stored): the draft has done its work.
        if (written_ && !QFile::remove(draftFile(*id_)) && QFile::exists(draftFile(*id_)))
            qCWarning(lcNoteDraft, "could not remove a saved note's draft");
        written_ = false;
        return;
    }
    pending_ = {body.base(), body.text()};
    if (!unwrittenSince_.isValid()) unwrittenSince_.start();
    if (unwrittenSince_.elapsed() >= longestUnwrittenMs)
        write();
    else
        pause_.start(pauseMs);
}

void NoteDraftKeeper::flush() {
    if (pause_.isActive()) write();
}

void NoteDraftKeeper::write() {
    pause_.stop();
    unwrittenSince_.invalidate();
    if (!id_) return;
    const QJsonObject o{{QStringLiteral("base"), pending_.base}, {QStringLiteral("text"), pending_.text}};
    if (!tessaline::Paths::makePrivateFolder(folder())) {
        qCWarning(lcNoteDraft, "could not make the drafts folder");
        return;
    }
    if (auto failure = tessaline::writeFileAtomically(draftFile(*id_), RecordCoders::encode(o))) {
        qCWarning(lcNoteDraft, "could not keep a draft: %s", qUtf8Printable(*failure));
        return;
    }
    written_ = true;
}

}  // namespace corvella
