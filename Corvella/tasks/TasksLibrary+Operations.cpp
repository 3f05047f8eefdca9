#include "Corvella/notes/RecordFiles.h"
#include "Corvella/tasks/TasksLibrary.h"

#include <QCoreApplication>
#include <QPointer>
#include <QUndoStack>

namespace corvella {

namespace {

// Trimmed and lower-cased; none when blank.
std::optional<QString> projectKey(const std::optional<QString>& project) {
    auto t = trimmedOrNone(project);
    if (t) *t = t->toLower();
    return t;
}

// Brings a deleted task back; redo deletes it again, as often as the user alternates.
class DeleteTaskCommand final : public QUndoCommand {
public:
    DeleteTaskCommand(TasksLibrary& library, TaskItem task)
        : QUndoCommand(QCoreApplication::translate("TasksLibrary", "Delete Task")),
          library_(&library),
          task_(std::move(task)) {}
    void undo() override {
        if (library_) library_->saveTask(task_, false);
    }
    void redo() override {
        // Pushing runs redo once; the task is already gone by then.
        if (first_) {
            first_ = false;
            return;
        }
        if (library_) library_->deleteTask(task_);
    }

private:
    QPointer<TasksLibrary> library_;
    TaskItem task_;
    bool first_ = true;
};

}  // namespace

void TasksLibrary::writeTask(const TaskItem& task) {
    recordSave(task.id);
    // Jobs hold the folder by plain pointer: a folder waits for its queued jobs before it goes away.
    folder_->enqueue([store = taskStore_, task, folder = folder_.get()] { RecordFiles::write(task, store, *folder); });
}

void TasksLibrary::removeBlockEvent(const TaskItem& task) {
    if (auto writer = blockWriter()) writer->remove(task);
}

void TasksLibrary::saveTask(TaskItem task, bool stamp) {
    task.title = TaskItem::clipTitle(task.title, TaskItem::titleLimit);
    if (task.title.isEmpty()) return;
    if (stamp) task.updatedAt = clock_->now();
    auto existing = std::find_if(tasks_.begin(), tasks_.end(), [&](const TaskItem& t) { return t.id == task.id; });
    if (existing != tasks_.end())
        *existing = task;
    else
        tasks_.append(task);
    emit tasksChanged();
    writeTask(task);
}

void TasksLibrary::moveTask(const QUuid& id, TaskBucket bucket) {
    std::optional<TaskItem> found = task(id);
    if (!found) return;
    found->move(bucket, clock_->now());
    if (bucket == TaskBucket::done && found->blockEventID) {
        removeBlockEvent(*found);
        found->blockEventID.reset();
        found->scheduledStart.reset();
    }
    saveTask(*found, false);
}

void TasksLibrary::deleteTask(const TaskItem& task) {
    removeBlockEvent(task);
    if (tasks_.removeIf([&](const TaskItem& t) { return t.id == task.id; }) > 0) emit tasksChanged();
    recordSave(task.id);
    folder_->enqueue([store = taskStore_, id = task.id] { store.deleteRecord(id); });
}

void TasksLibrary::registerDeleteUndo(const TaskItem& task, QUndoStack* undo) {
    TaskItem copy = task;
    copy.blockEventID.reset();
    copy.scheduledStart.reset();
    if (!undo) return;
    undo->push(new DeleteTaskCommand(*this, std::move(copy)));
}

QList<TaskItem> TasksLibrary::addProposedTasks(const QList<ProposedTask>& proposals,
                                               const std::optional<QUuid>& noteID) {
    const QDateTime today = todayStart();
    QList<TaskItem> added;
    for (const ProposedTask& p : proposals) {
        TaskItem t;
        t.id = QUuid::createUuid();
        t.title = TaskItem::clipTitle(p.title, TaskItem::titleLimit);
        if (t.title.isEmpty()) continue;
        t.bucket = p.bucket;
        t.effort = p.effort;
        t.createdAt = clock_->now();
        t.updatedAt = t.createdAt;
        t.project = trimmedOrNone(p.project);
        t.waitingOn = trimmedOrNone(p.waitingOn);
        t.lifeArea = trimmedOrNone(p.lifeArea);
        if (p.isForToday) t.date = today;
        t.noteID = noteID;
        t.description = p.description;
        saveTask(t, false);
        added.append(t);
    }
    return added;
}

void TasksLibrary::applyPlacements(const QList<TaskPlacement>& placements) {
    const QDateTime today = todayStart();
    for (const TaskPlacement& p : placements) {
        std::optional<TaskItem> t = task(p.taskID);
        if (!t) continue;
        t->placementReason = p.reason;
        if (p.isToday)
            t->date = today;
        else if (t->date && isToday(*t->date))
            t->date.reset();
        saveTask(*t, true);
    }
}

std::optional<TaskItem> TasksLibrary::task(const QUuid& id) const {
    for (const TaskItem& t : tasks_)
        if (t.id == id) return t;
    return std::nullopt;
}

int TasksLibrary::countInBucket(TaskBucket bucket) const {
    return int(std::count_if(tasks_.cbegin(), tasks_.cend(), [&](const TaskItem& t) { return t.bucket == bucket; }));
}

QList<TaskItem> TasksLibrary::tasksInBucket(TaskBucket bucket, const QString& query,
                                            const std::optional<QString>& project) const {
    const std::optional<QString> wanted = project ? projectKey(project) : std::nullopt;
    QList<TaskItem> out;
    for (const TaskItem& t : tasks_) {
        if (t.bucket != bucket) continue;
        if (project && projectKey(t.project) != wanted) continue;
        if (!t.matches(query)) continue;
        out.append(t);
    }
    if (bucket == TaskBucket::done) {
        std::stable_sort(out.begin(), out.end(), [](const TaskItem& a, const TaskItem& b) {
            return a.completedAt.value_or(a.updatedAt) > b.completedAt.value_or(b.updatedAt);
        });
    } else {
        std::stable_sort(out.begin(), out.end(), [this](const TaskItem& a, const TaskItem& b) {
            const bool aToday = a.date && isToday(*a.date);
            const bool bToday = b.date && isToday(*b.date);
            if (aToday != bToday) return aToday;
            return a.createdAt < b.createdAt;
        });
    }
    return out;
}

QList<TaskItem> TasksLibrary::tasksForNote(const QUuid& noteID) const {
    QList<TaskItem> out;
    for (const TaskItem& t : tasks_)
        if (t.noteID == noteID) out.append(t);
    std::stable_sort(out.begin(), out.end(),
                     [](const TaskItem& a, const TaskItem& b) { return a.createdAt < b.createdAt; });
    return out;
}

QDateTime TasksLibrary::todayStart() const {
    return QDateTime(clock_->now().toLocalTime().date(), QTime(0, 0)).toUTC();
}

bool TasksLibrary::isToday(const QDateTime& moment) const {
    return moment.toLocalTime().date() == clock_->now().toLocalTime().date();
}

}  // namespace corvella
