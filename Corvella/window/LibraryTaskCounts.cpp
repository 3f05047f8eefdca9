#include "Corvella/window/LibraryTaskCounts.h"

#include "Corvella/ideas/IdeasLibrary.h"
#include "Corvella/tasks/TasksLibrary.h"

namespace corvella {

std::optional<int> LibraryTaskCounts::count(const QString& routeID) {
    static const QString prefix = QStringLiteral("tasks.");
    if (routeID == u"ideas") return int(IdeasLibrary::shared().shownIdeas().size());
    if (!routeID.startsWith(prefix)) return std::nullopt;
    const std::optional<TaskBucket> bucket = TaskBuckets::fromRaw(routeID.mid(prefix.size()));
    if (!bucket) return std::nullopt;
    return TasksLibrary::shared().countInBucket(*bucket);
}

void LibraryTaskCounts::reload() {
    TasksLibrary::shared().reload();
}

QMetaObject::Connection LibraryTaskCounts::onChange(QObject* context, std::function<void()> changed) {
    QObject::connect(&IdeasLibrary::shared(), &IdeasLibrary::ideasChanged, context, changed);
    return QObject::connect(&TasksLibrary::shared(), &TasksLibrary::tasksChanged, context, std::move(changed));
}

}  // namespace corvella
