#include "Corvella/brief/CallContext.h"

#include "Corvella/notes/NoteSource.h"
#include "Corvella/notes/NotesLocation.h"
#include "Corvella/notes/RecordCoders.h"
#include "Corvella/tasks/DailyFocus.h"
#include "TessalineUtils/Logging.h"
#include "TessalineUtils/SafeFiles.h"
#include "TessalineUtils/UnreadableFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>

CORVELLA_LOG(lcCallContextStore, "CallContextStore")

namespace corvella {

QString CallContext::notesFor(CallWho who) const {
    return notes.value(CallWhos::rawValue(who));
}

void CallContext::setNotes(const QString& text, CallWho who) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        notes.remove(CallWhos::rawValue(who));
    else
        notes.insert(CallWhos::rawValue(who), leadingGraphemes(trimmed, noteLimit));
}

void CallContext::removeFile(const QUuid& id) {
    files.removeIf([&](const File& f) { return f.id == id; });
}

bool CallContext::addFile(const QString& name, const QString& text) {
    const QString trimmed = text.trimmed();
    if (files.size() >= fileLimit || trimmed.isEmpty()) return false;
    files.append(File{QUuid::createUuid(), name, leadingGraphemes(trimmed, fileTextLimit)});
    return true;
}

QString CallContext::coachSection(CallWho who) const {
    QStringList parts;
    const QString note = notesFor(who).trimmed();
    if (!note.isEmpty()) parts << QStringLiteral("## For this kind of call\n") + note;
    qsizetype budget = sectionFileBudget;
    for (const File& f : files) {
        if (budget <= 0) break;
        const QString taken = leadingGraphemes(f.text, budget);
        parts << QStringLiteral("## File: ") + f.name + u'\n' + taken;
        budget -= graphemeCount(taken);
    }
    if (parts.isEmpty()) return {};
    return QStringLiteral(
               "# What they wrote for the coach\nTheir own script and files. Use them for the line they asked for, "
               "never quote them.\n\n") +
           parts.join(QStringLiteral("\n\n"));
}

CallContext CallContext::fromJson(const QJsonObject& object) {
    CallContext out;
    const QJsonValue notes = object.value(QStringLiteral("notes"));
    if (!notes.isUndefined() && !notes.isNull() && !notes.isObject())
        throw RecordDecodingError(QStringLiteral("notes"));
    const QJsonObject noteMap = notes.toObject();
    for (auto it = noteMap.begin(); it != noteMap.end(); ++it) {
        if (!it.value().isString()) throw RecordDecodingError(QStringLiteral("notes"));
        out.notes.insert(it.key(), it.value().toString());
    }
    const QJsonValue files = object.value(QStringLiteral("files"));
    if (!files.isUndefined() && !files.isNull() && !files.isArray()) throw RecordDecodingError(QStringLiteral("files"));
    for (const QJsonValue& f : files.toArray()) {
        const QJsonObject o = f.toObject();
        const auto id = RecordCoders::decodeUuid(RecordFields::requiredString(o, QStringLiteral("id")));
        if (!id) throw RecordDecodingError(QStringLiteral("id"));
        out.files.append(File{*id, RecordFields::requiredString(o, QStringLiteral("name")),
                              RecordFields::requiredString(o, QStringLiteral("text"))});
    }
    return out;
}

QJsonObject toJson(const CallContext& context) {
    QJsonObject notes;
    for (auto it = context.notes.begin(); it != context.notes.end(); ++it) notes.insert(it.key(), it.value());
    QJsonArray files;
    for (const CallContext::File& f : context.files)
        files.append(QJsonObject{{QStringLiteral("id"), RecordCoders::encodeUuid(f.id)},
                                 {QStringLiteral("name"), f.name},
                                 {QStringLiteral("text"), f.text}});
    return QJsonObject{{QStringLiteral("notes"), notes}, {QStringLiteral("files"), files}};
}

CallContextStore CallContextStore::local() {
    return CallContextStore{NotesLocations::folder(NotesLocation::local) + QStringLiteral("/Profile")};
}

QString CallContextStore::file() const {
    return directory + QStringLiteral("/call-context.json");
}

CallContext CallContextStore::load() const {
    const auto data = tessaline::readRecordFile(file());
    if (!data) return {};
    try {
        return CallContext::fromJson(RecordCoders::decodeObject(*data));
    } catch (const Error&) {
        return {};
    }
}

void CallContextStore::save(const CallContext& context) const {
    writePrivateRecord(toJson(context), file(), lcCallContextStore(),
                       [](const QJsonObject& o) { CallContext::fromJson(o); });
}

namespace {
// True when nothing unreadable is left at `path`.
bool setAsideUnreadableRecord(const QString& path, const std::function<void(const QJsonObject&)>& decode) {
    const auto data = tessaline::readRecordFile(path);
    if (!data && data.error().kind == tessaline::FileReadError::Kind::missing) return true;
    if (data) {
        try {
            decode(RecordCoders::decodeObject(*data));
            return true;
        } catch (const Error&) {
        }
    }
    const QFileInfo info(path);
    const QString stem = info.absolutePath() + u'/' + info.completeBaseName() + QStringLiteral("-unreadable");
    QString target = stem + QStringLiteral(".json");
    for (int n = 2; QFileInfo::exists(target) && n < 1000; ++n) target = stem + QStringLiteral("-%1.json").arg(n);
    if (QFileInfo::exists(target) || !QFile::rename(path, target)) return false;
    tessaline::UnreadableFile::tellMovedAside(path, target);
    return true;
}
}  // namespace

void writePrivateRecord(const QJsonObject& value, const QString& path, const QLoggingCategory& category,
                        const std::function<void(const QJsonObject&)>& decode) {
    const QFileInfo info(path);
    if (!setAsideUnreadableRecord(path, decode)) {
        qCCritical(category, "could not write %s: an unreadable file is in the way", qUtf8Printable(info.fileName()));
        return;
    }
    writeJSONFile(value, path, category);
    if (info.dir().exists())
        QFile::setPermissions(info.absolutePath(),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

}  // namespace corvella
