#include "Corvella/settings/CallContext.h"

#include "Corvella/notes/NoteSource.h"
#include "Corvella/notes/NotesLocation.h"
#include "Corvella/notes/RecordCoders.h"
#include "Corvella/tasks/DailyFocus.h"
#include "TessalineUtils/Logging.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>

CORVELLA_LOG(lcCallContextStore, "CallContextStore")

namespace corvella {

namespace {
constexpr CallWho allCallWhos[] = {CallWho::prospect,  CallWho::client,    CallWho::team,
                                   CallWho::vendor,    CallWho::candidate, CallWho::personal,
                                   CallWho::community, CallWho::provider,  CallWho::other};
}

QString CallWhos::rawValue(CallWho who) {
    switch (who) {
        case CallWho::prospect:
            return QStringLiteral("prospect");
        case CallWho::client:
            return QStringLiteral("client");
        case CallWho::team:
            return QStringLiteral("team");
        case CallWho::vendor:
            return QStringLiteral("vendor");
        case CallWho::candidate:
            return QStringLiteral("candidate");
        case CallWho::personal:
            return QStringLiteral("personal");
        case CallWho::community:
            return QStringLiteral("community");
        case CallWho::provider:
            return QStringLiteral("provider");
        case CallWho::other:
            return QStringLiteral("other");
    }
    return QStringLiteral("other");
}

std::optional<CallWho> CallWhos::fromRaw(const QString& raw) {
    for (CallWho w : allCallWhos)
        if (rawValue(w) == raw) return w;
    return std::nullopt;
}

QString CallWhos::title(CallWho who) {
    switch (who) {
        case CallWho::prospect:
            return QCoreApplication::translate("CallWho", "Prospect");
        case CallWho::client:
            return QCoreApplication::translate("CallWho", "Client");
        case CallWho::team:
            return QCoreApplication::translate("CallWho", "Team");
        case CallWho::vendor:
            return QCoreApplication::translate("CallWho", "Vendor");
        case CallWho::candidate:
            return QCoreApplication::translate("CallWho", "Candidate");
        case CallWho::personal:
            return QCoreApplication::translate("CallWho", "Friends and family");
        case CallWho::community:
            return QCoreApplication::translate("CallWho", "Community");
        case CallWho::provider:
            return QCoreApplication::translate("CallWho", "Doctor, lawyer, accountant");
        case CallWho::other:
            return QCoreApplication::translate("CallWho", "Not sure");
    }
    return {};
}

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

CallContext CallContext::fromJson(const QJsonObject& object) {
    CallContext out;
    const QJsonValue notes = object.value(QStringLiteral("notes"));
    if (!notes.isUndefined() && !notes.isObject()) throw RecordDecodingError(QStringLiteral("notes"));
    const QJsonObject noteMap = notes.toObject();
    for (auto it = noteMap.begin(); it != noteMap.end(); ++it) {
        if (!it.value().isString()) throw RecordDecodingError(QStringLiteral("notes"));
        out.notes.insert(it.key(), it.value().toString());
    }
    const QJsonValue files = object.value(QStringLiteral("files"));
    if (!files.isUndefined() && !files.isArray()) throw RecordDecodingError(QStringLiteral("files"));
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
    QFile f(file());
    if (!f.open(QIODevice::ReadOnly)) return {};
    try {
        return CallContext::fromJson(RecordCoders::decodeObject(f.readAll()));
    } catch (const Error&) {
        return {};
    }
}

void CallContextStore::save(const CallContext& context) const {
    writeJSONFile(toJson(context), file(), lcCallContextStore());
}

}  // namespace corvella
