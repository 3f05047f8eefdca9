#include "Corvella/gateway/RemoteOperations.h"

#include "Corvella/gateway/RemoteSettings.h"
#include "Corvella/gateway/RemoteTranscriber.h"

namespace corvella::gateway {

namespace {

QStringList operationNames(std::initializer_list<const char*> names) {
    QStringList out;
    for (const char* n : names) out << QString::fromLatin1(n);
    return out;
}

[[noreturn]] void refuseOperation() {
    throw LibraryError(QStringLiteral("unsupported_operation"));
}

}  // namespace

const QStringList& RemoteOperations::libraryOperations() {
    static const QStringList names = operationNames(
        {"list_notes",   "get_note",       "search_notes",      "create_capture", "update_note",      "list_spaces",
         "today",        "list_tasks",     "create_task",       "update_task",    "transcribe",       "commit_focus",
         "close_focus",  "add_supporting", "remove_supporting", "create_space",   "update_space",     "move_space",
         "delete_space", "delete_note",    "restore_note",      "list_trash",     "purge_note",       "empty_trash",
         "delete_task",  "restore_task",   "list_highlights",   "add_highlight",  "remove_highlight", "get_audio",
         "export_audio", "export_note",    "get_profile",       "update_profile", "get_clients",      "set_client",
         "list_ideas",   "get_idea"});
    return names;
}

const QStringList& RemoteOperations::settingsOperations() {
    static const QStringList names =
        operationNames({"list_settings", "get_setting", "set_setting", "list_dictionary", "add_dictionary_entry",
                        "update_dictionary_entry", "remove_dictionary_entry"});
    return names;
}

const QStringList& RemoteOperations::readOnlyOperations() {
    static const QStringList names =
        operationNames({"list_notes", "get_note", "search_notes", "list_spaces", "today", "list_tasks",
                        "list_highlights", "get_profile", "get_clients", "list_trash", "get_audio", "export_audio",
                        "export_note", "list_ideas", "get_idea"});
    return names;
}

const QSet<QString>& RemoteOperations::allOperations() {
    static const QSet<QString> all = [] {
        QSet<QString> s(libraryOperations().begin(), libraryOperations().end());
        for (const auto& n : settingsOperations()) s.insert(n);
        return s;
    }();
    return all;
}

const QSet<QString>& RemoteOperations::writeOperations() {
    static const QSet<QString> writes = [] {
        QSet<QString> s = allOperations();
        for (const auto& n : settingsOperations()) s.remove(n);
        for (const auto& n : readOnlyOperations()) s.remove(n);
        return s;
    }();
    return writes;
}

JSONValue RemoteOperations::prepare(const QString& name, const JSONValue& arguments) const {
    JSONValue resolved = resolveFileArguments(name, arguments, library.root);
    if (!allOperations().contains(name)) refuseOperation();
    return resolved;
}

JSONValue RemoteOperations::performNow(const QString& name, const JSONValue& arguments,
                                       const QStringList& scopes) const {
    const JSONValue resolved = prepare(name, arguments);
    if (settingsOperations().contains(name)) return performSettings(name, resolved, scopes);
    if (name == QStringLiteral("transcribe")) refuseOperation();  // suspends: only through perform
    return performLibrary(name, resolved);
}

QCoro::Task<JSONValue> RemoteOperations::perform(QString name, JSONValue arguments, QStringList scopes,
                                                 tessaline::CancellationToken token) const {
    if (name != QStringLiteral("transcribe")) co_return performNow(name, arguments, scopes);
    const JSONValue resolved = prepare(name, arguments);
    RemoteTranscriber::Request request;
    if (const auto* files = resolved.find(QStringLiteral("files")); files && files->isArray()) {
        for (const auto& f : *files->arrayIf())
            if (const auto* s = f.stringIf()) request.files << *s;
    }
    request.title = optionalString(QStringLiteral("title"), resolved).value_or(QString());
    request.spaceID = optionalString(QStringLiteral("space_id"), resolved);
    request.language = optionalString(QStringLiteral("language"), resolved).value_or(QStringLiteral("en"));
    request.captureState = optionalString(QStringLiteral("capture_state"), resolved).value_or(QStringLiteral("filed"));
    if (!transcriber) refuseOperation();
    auto running = transcriber->transcribe(std::move(request), library, token);
    co_return co_await std::move(running);
}

JSONValue RemoteOperations::performLibrary(const QString& name, const JSONValue& a) const {
    const auto text = [&](const char* key) { return optionalString(QString::fromLatin1(key), a); };
    const auto required = [&](const char* key) { return requiredString(QString::fromLatin1(key), a); };
    const auto number = [&](const char* key, qint64 fallback) {
        return integer(QString::fromLatin1(key), fallback, a);
    };
    const auto& lib = library;

    if (name == QStringLiteral("list_notes")) {
        const auto query = text("query");
        const auto space = text("space_id");
        const auto limit = number("limit", 50);
        return lib.listNotes(query, std::nullopt, space, std::nullopt, limit);
    }
    if (name == QStringLiteral("search_notes")) {
        const auto query = text("query");
        const auto state = text("capture_state");
        const auto space = text("space_id");
        const auto starred = optionalBool(QStringLiteral("starred"), a);
        const auto limit = number("limit", 50);
        return lib.listNotes(query, state, space, starred, limit);
    }
    if (name == QStringLiteral("get_note")) return lib.note(required("note_id"));
    if (name == QStringLiteral("list_spaces")) return lib.spaces();
    if (name == QStringLiteral("today")) return lib.today(text("day"));
    if (name == QStringLiteral("list_tasks")) {
        const auto bucket = text("bucket");
        const auto query = text("query");
        const auto project = text("project");
        const auto limit = number("limit", 100);
        return lib.tasks(bucket, query, project, limit);
    }
    if (name == QStringLiteral("list_highlights")) return lib.highlights(required("note_id"));
    if (name == QStringLiteral("list_ideas")) {
        const auto query = text("query");
        const auto noteID = text("note_id");
        const auto limit = number("limit", 50);
        return lib.ideas(query, noteID, limit);
    }
    if (name == QStringLiteral("get_idea")) return lib.idea(required("idea_id"));
    if (name == QStringLiteral("get_profile")) return lib.profile();
    if (name == QStringLiteral("get_clients")) return lib.clients();
    if (name == QStringLiteral("create_capture")) {
        RemoteLibrary::Capture c;
        c.sourceKind = text("source_kind").value_or(QString());
        c.title = text("title").value_or(QString());
        c.url = text("canonical_url");
        c.domain = text("domain");
        c.selectedText = text("selected_text");
        c.pageText = text("page_text");
        c.spaceID = text("requested_space_id");
        c.clientCaptureID = text("client_capture_id");
        return lib.createCapture(c);
    }
    if (name == QStringLiteral("update_note")) {
        const QString id = required("note_id");
        const auto changed = changes(a, {QStringLiteral("title"), QStringLiteral("space_id"), QStringLiteral("starred"),
                                         QStringLiteral("capture_state"), QStringLiteral("body"),
                                         QStringLiteral("later_until"), QStringLiteral("later_days")});
        return lib.updateNote(id, changed);
    }
    if (name == QStringLiteral("create_task")) {
        RemoteLibrary::TaskDraft d;
        d.title = text("title").value_or(QString());
        d.bucket = text("bucket").value_or(QStringLiteral("next"));
        d.project = text("project");
        d.effort = text("effort");
        d.lifeArea = text("life_area");
        d.waitingOn = text("waiting_on");
        return lib.createTask(d);
    }
    if (name == QStringLiteral("update_task")) {
        const auto fields = textFieldChanges(a, {{QStringLiteral("bucket"), QStringLiteral("bucket")},
                                                 {QStringLiteral("title"), QStringLiteral("title")},
                                                 {QStringLiteral("project"), QStringLiteral("project")},
                                                 {QStringLiteral("effort"), QStringLiteral("effort")},
                                                 {QStringLiteral("waiting_on"), QStringLiteral("waitingOn")},
                                                 {QStringLiteral("life_area"), QStringLiteral("lifeArea")}});
        return lib.updateTask(required("task_id"), fields);
    }
    if (name == QStringLiteral("commit_focus")) {
        const auto outcome = text("outcome").value_or(QString());
        const auto sacrifice = text("sacrifice").value_or(QString());
        const auto reason = text("reason").value_or(QString());
        const auto task = text("task_id");
        return lib.commitFocus(outcome, sacrifice, reason, task);
    }
    if (name == QStringLiteral("close_focus")) {
        const auto status = text("status").value_or(QString());
        const auto day = text("day");
        return lib.closeFocus(status, day);
    }
    if (name == QStringLiteral("add_supporting")) return lib.addSupporting(required("task_id"));
    if (name == QStringLiteral("remove_supporting")) return lib.removeSupporting(required("task_id"));
    if (name == QStringLiteral("create_space")) {
        const auto spaceName = required("name");
        const auto description = text("description");
        const auto color = text("color");
        return lib.createSpace(spaceName, description, color);
    }
    if (name == QStringLiteral("update_space")) {
        const auto id = required("space_id");
        const auto spaceName = text("name");
        const auto description = text("description");
        const auto color = text("color");
        return lib.updateSpace(id, spaceName, description, color);
    }
    if (name == QStringLiteral("move_space")) {
        const auto id = required("space_id");
        return lib.moveSpace(id, number("position", 0));
    }
    if (name == QStringLiteral("delete_space")) return lib.deleteSpace(required("space_id"));
    if (name == QStringLiteral("delete_note")) return lib.deleteNote(required("note_id"));
    if (name == QStringLiteral("restore_note")) return lib.restoreNote(required("note_id"));
    if (name == QStringLiteral("list_trash")) return lib.listTrash();
    if (name == QStringLiteral("purge_note")) return lib.purgeNote(required("note_id"));
    if (name == QStringLiteral("empty_trash")) return lib.emptyTrash();
    if (name == QStringLiteral("delete_task")) return lib.deleteTask(required("task_id"));
    if (name == QStringLiteral("restore_task")) return lib.restoreTask(required("task_id"));
    if (name == QStringLiteral("add_highlight")) {
        std::optional<qint64> offset;
        if (const auto* o = value(QStringLiteral("offset"), a); o && !o->isNull()) {
            try {
                offset = number("offset", 0);
            } catch (...) {
                // An offset that does not read is dropped, not refused.
            }
        }
        const auto noteID = required("note_id");
        const auto quote = required("quote");
        const auto comment = text("comment");
        return lib.addHighlight(noteID, quote, comment, offset);
    }
    if (name == QStringLiteral("remove_highlight")) {
        const auto noteID = required("note_id");
        return lib.removeHighlight(noteID, required("highlight_id"));
    }
    if (name == QStringLiteral("get_audio")) return lib.audio(required("note_id"));
    if (name == QStringLiteral("export_audio") || name == QStringLiteral("export_note")) {
        const auto noteID = required("note_id");
        const auto destination = required("destination");
        return name == QStringLiteral("export_audio") ? lib.exportAudio(noteID, destination)
                                                      : lib.exportNote(noteID, destination);
    }
    if (name == QStringLiteral("update_profile")) {
        std::vector<std::pair<QString, QString>> keys;
        for (const char* k : {"whoYouAre", "whatYouDo", "shortTermGoals", "longTermGoals", "avoid"})
            keys.emplace_back(QString::fromLatin1(k), QString::fromLatin1(k));
        return lib.updateProfile(textFieldChanges(a, keys));
    }
    if (name == QStringLiteral("set_client")) {
        const auto domain = required("domain");
        return lib.setClient(domain, text("client").value_or(QString()));
    }
    refuseOperation();
}

JSONValue RemoteOperations::performSettings(const QString& name, const JSONValue& a, const QStringList& scopes) const {
    QString dictionary = QStringLiteral("custom");
    if (value(QStringLiteral("dictionary"), a))
        dictionary = optionalString(QStringLiteral("dictionary"), a).value_or(QString());
    if (!settings) refuseOperation();

    if (name == QStringLiteral("list_settings")) return settings->listSettings();
    if (name == QStringLiteral("get_setting")) return settings->describe(requiredString(QStringLiteral("key"), a));
    if (name == QStringLiteral("set_setting")) {
        const auto* v = value(QStringLiteral("value"), a);
        if (!v) throw LibraryError(QStringLiteral("value is required."));
        const QString key = requiredString(QStringLiteral("key"), a);
        if (settings->needsConsent(key) && !scopes.contains(QStringLiteral("writeConsentSettings")))
            throw LibraryError(QStringLiteral("consent_scope_required"));
        return settings->set(key, *v);
    }
    if (name == QStringLiteral("list_dictionary")) return settings->listDictionary(dictionary);
    if (name == QStringLiteral("add_dictionary_entry")) {
        const auto* triggers = value(QStringLiteral("triggers"), a);
        const auto replacement = optionalString(QStringLiteral("replacement"), a).value_or(QString());
        return settings->addDictionaryEntry(dictionary, triggers ? std::optional(*triggers) : std::nullopt,
                                            replacement);
    }
    if (name == QStringLiteral("update_dictionary_entry")) {
        const auto* triggers = value(QStringLiteral("triggers"), a);
        const auto entry = requiredString(QStringLiteral("entry_id"), a);
        const auto replacement = optionalString(QStringLiteral("replacement"), a);
        return settings->updateDictionaryEntry(dictionary, entry, triggers ? std::optional(*triggers) : std::nullopt,
                                               replacement);
    }
    if (name == QStringLiteral("remove_dictionary_entry"))
        return settings->removeDictionaryEntry(dictionary, requiredString(QStringLiteral("entry_id"), a));
    refuseOperation();
}

}  // namespace corvella::gateway
