#include "Corvella/gateway/RemoteLibrary.h"

#include "Corvella/tasks/TaskItem.h"
#include "platform/trash/Trash.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUuid>

namespace corvella::gateway {

namespace {

void checkTaskEffort(const QString& effort) {
    if (effort != QStringLiteral("quick") && effort != QStringLiteral("short") && effort != QStringLiteral("deep"))
        throw LibraryError(QStringLiteral("effort must be one of quick, short, deep."));
}

LibraryError noTask(const QString& id) {
    return LibraryError(QStringLiteral("No task ") + id + u'.');
}

}  // namespace

std::unique_ptr<platform::trash::Trash> RemoteLibrary::trash() const {
    return trashFolder ? platform::trash::makeFolderTrash(*trashFolder) : platform::trash::makeUserTrash();
}

void RemoteLibrary::discard(const QString& path) const {
    if (!trash()->discard(path)) throw std::runtime_error("could not move the file to the trash");
}

QString RemoteLibrary::cleanedTaskTitle(const QString& title) {
    return TaskItem::clipTitle(collapsedWhiteSpace(title), TaskItem::titleLimit);
}

JSONValue RemoteLibrary::createTask(const TaskDraft& draft) const {
    const QString title = cleanedTaskTitle(draft.title);
    if (title.isEmpty()) throw LibraryError(QStringLiteral("A task needs a title."));
    const QString b = validBucket(draft.bucket);
    if (draft.effort) checkTaskEffort(*draft.effort);

    const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    const QString stamp = timestamp(now());
    JSONValue::Object task{{QStringLiteral("id"), id},
                           {QStringLiteral("title"), title},
                           {QStringLiteral("bucket"), b},
                           {QStringLiteral("createdAt"), stamp},
                           {QStringLiteral("updatedAt"), stamp}};
    const std::pair<const char*, const std::optional<QString>*> optional[] = {{"project", &draft.project},
                                                                              {"effort", &draft.effort},
                                                                              {"lifeArea", &draft.lifeArea},
                                                                              {"waitingOn", &draft.waitingOn}};
    for (const auto& [key, text] : optional)
        if (*text && !(*text)->isEmpty()) task.emplace(QString::fromLatin1(key), **text);
    JSONValue record(std::move(task));
    write(record, root + QStringLiteral("/Tasks/") + id + QStringLiteral(".json"));
    return record;
}

JSONValue RemoteLibrary::updateTask(const QString& id, const std::map<QString, QString>& changes) const {
    const auto path = taskFileURL(id);
    std::optional<JSONValue> task = path ? readJSON(*path) : std::nullopt;
    if (!task) throw noTask(id);
    auto fields = changes;
    if (auto it = fields.find(QStringLiteral("bucket")); it != fields.end()) it->second = validBucket(it->second);
    if (auto it = fields.find(QStringLiteral("effort")); it != fields.end()) checkTaskEffort(it->second);

    if (auto* members = task->objectIf()) {
        const QString stamp = timestamp(now());
        for (const auto& [key, text] : fields)
            members->insert_or_assign(key, JSONValue(key == QStringLiteral("title") ? cleanedTaskTitle(text) : text));
        if (auto it = fields.find(QStringLiteral("bucket")); it != fields.end()) {
            if (it->second == QStringLiteral("done"))
                members->insert_or_assign(QStringLiteral("completedAt"), JSONValue(stamp));
            else
                members->erase(QStringLiteral("completedAt"));
        }
        members->insert_or_assign(QStringLiteral("updatedAt"), JSONValue(stamp));
    }
    write(*task, *path);
    return *task;
}

JSONValue RemoteLibrary::deleteTask(const QString& id) const {
    const auto path = taskFileURL(id);
    std::optional<JSONValue> task = path ? readJSON(*path) : std::nullopt;
    if (!task) throw noTask(id);
    discard(*path);
    const auto* taskID = task->find(QStringLiteral("id"));
    const auto* title = task->find(QStringLiteral("title"));
    return JSONValue::object({{QStringLiteral("id"), taskID ? *taskID : JSONValue()},
                              {QStringLiteral("title"), title ? *title : JSONValue(QString())},
                              {QStringLiteral("deleted"), true}});
}

JSONValue RemoteLibrary::restoreTask(const QString& id) const {
    const auto canonical = uuidString(id);
    if (!canonical) throw noTask(id);
    const auto bin = trash();
    std::optional<platform::trash::Trash::Entry> newest;
    for (const auto& entry : bin->entries()) {
        const QFileInfo info(entry.path);
        if (!info.fileName().startsWith(*canonical) || info.suffix() != QStringLiteral("json")) continue;
        const auto rank = [](const platform::trash::Trash::Entry& e) {
            return e.modified.isValid() ? e.modified : QDateTime::fromMSecsSinceEpoch(0, Qt::UTC).addYears(-10000);
        };
        if (!newest || rank(entry) > rank(*newest)) newest = entry;
    }
    if (!newest) throw LibraryError(QStringLiteral("No deleted task ") + id + QStringLiteral(" in the Trash."));
    const QString target = root + QStringLiteral("/Tasks/") + *canonical + QStringLiteral(".json");
    if (QFileInfo::exists(target)) throw LibraryError(QStringLiteral("That task is already back."));
    if (!QDir().mkpath(root + QStringLiteral("/Tasks"))) throw std::runtime_error("could not create the tasks folder");
    if (!bin->restore(*newest, target)) throw std::runtime_error("could not move the task back");
    if (auto restored = readJSON(target)) return *restored;
    return JSONValue::object({{QStringLiteral("id"), *canonical}});
}

}  // namespace corvella::gateway
