#include "Corvella/taskviews/TaskRows.h"

#include "Corvella/notes/RecordCoders.h"
#include "Corvella/tasks/TasksLibrary.h"
#include "TessalineUtils/ShownText.h"

#include <QCoreApplication>

namespace corvella::TaskRows {

QString idText(const QUuid& id) {
    return RecordCoders::encodeUuid(id);
}

std::optional<QUuid> idFrom(const QString& text) {
    return RecordCoders::decodeUuid(text);
}

QVariantMap row(const TaskItem& task, const QString& subtitle, bool draggable) {
    return {{QStringLiteral("id"), idText(task.id)},
            {QStringLiteral("title"), tessaline::shownText(task.title)},
            {QStringLiteral("subtitle"), tessaline::shownText(subtitle)},
            {QStringLiteral("isDone"), task.bucket == TaskBucket::done},
            {QStringLiteral("bucket"), TaskBuckets::rawValue(task.bucket)},
            {QStringLiteral("needsWaitingOn"), task.needsWaitingOn()},
            {QStringLiteral("draggable"), draggable},
            {QStringLiteral("fileTargets"), fileTargets(task)}};
}

QString todaySubtitle(const TaskItem& task) {
    return task.appendingPlacementReason(task.waitingOrProject()).value_or(QString());
}

QString detailLine(const TaskItem& task, bool isToday) {
    QStringList parts;
    if (isToday && task.bucket != TaskBucket::done) parts.append(QCoreApplication::translate("TasksPane", "Today"));
    if (task.effort) parts.append(TaskEfforts::title(*task.effort));
    if (auto context = task.waitingOrProject()) parts.append(*context);
    if (task.lifeArea) parts.append(*task.lifeArea);
    std::optional<QString> line;
    if (!parts.isEmpty()) line = parts.join(QStringLiteral(" · "));
    return task.appendingPlacementReason(line).value_or(QString());
}

QVariantList fileTargets(const TaskItem& task) {
    QVariantList out;
    for (TaskBucket b : {TaskBucket::next, TaskBucket::waiting, TaskBucket::later})
        if (b != task.bucket)
            out.append(QVariantMap{{QStringLiteral("bucket"), TaskBuckets::rawValue(b)},
                                   {QStringLiteral("title"), TaskBuckets::title(b)},
                                   {QStringLiteral("symbol"), TaskBuckets::systemImage(b)}});
    return out;
}

}  // namespace corvella::TaskRows

namespace corvella::TaskActions {

namespace {
std::optional<TaskItem> taskOf(TasksLibrary& library, const QString& id) {
    const auto uuid = TaskRows::idFrom(id);
    return uuid ? library.task(*uuid) : std::nullopt;
}
}  // namespace

bool toggleDone(TasksLibrary& library, const QString& id) {
    const auto t = taskOf(library, id);
    if (!t) return false;
    library.moveTask(t->id, t->bucket == TaskBucket::done ? TaskBucket::next : TaskBucket::done);
    return true;
}

bool file(TasksLibrary& library, const QString& id, const QString& bucket) {
    const auto t = taskOf(library, id);
    const auto b = TaskBuckets::fromRaw(bucket);
    if (!t || !b) return false;
    library.moveTask(t->id, *b);
    return true;
}

bool remove(TasksLibrary& library, const QString& id, QUndoStack* undo) {
    const auto t = taskOf(library, id);
    if (!t) return false;
    library.deleteTask(*t);
    library.registerDeleteUndo(*t, undo);
    return true;
}

bool addTyped(TasksLibrary& library, const QString& text) {
    const QString title = TaskItem::clipTitle(text, TaskItem::titleLimit);
    if (title.isEmpty()) return false;
    TaskItem t;
    t.id = QUuid::createUuid();
    t.title = title;
    t.createdAt = library.clock().now();
    t.updatedAt = t.createdAt;
    library.saveTask(t, false);
    return true;
}

}  // namespace corvella::TaskActions
