#include "Corvella/tasks/TaskTicks.h"

#include "Corvella/tasks/TasksLibrary.h"

#include <algorithm>

namespace corvella {

TaskTicks::TaskTicks(TasksLibrary& library) : QObject(&library), library_(library) {
    next_.setSingleShot(true);
    next_.setTimerType(Qt::PreciseTimer);
    connect(&next_, &QTimer::timeout, this, [this] { land(false); });
    // Quitting: what the user saw ticked is ticked, while the loop still runs, so that the tasks folder
    // writes it before it drains at the loop's end.
    quitStep_ = tessaline::QuitSequence::add(tessaline::QuitSequence::Stage::commit, QStringLiteral("the task ticks"),
                                             [this]() -> QCoro::Task<> {
                                                 land(true);
                                                 co_return;
                                             });
}

TaskTicks& TaskTicks::of(TasksLibrary& library) {
    if (auto* ticks = library.findChild<TaskTicks*>(QString(), Qt::FindDirectChildrenOnly)) return *ticks;
    return *new TaskTicks(library);
}

void TaskTicks::tickOff(const QString& id) {
    const QUuid uuid = QUuid::fromString(id);
    if (uuid.isNull() || pending_.contains(uuid)) return;
    pending_.insert(uuid, QDeadlineTimer(delay, Qt::PreciseTimer));
    emit pendingChanged();
    // Past the quit's commit stage no delay would run out before the loop ends: it lands now.
    if (tessaline::QuitSequence::isQuitting()) {
        land(true);
        return;
    }
    if (!next_.isActive()) next_.start(delay);
}

bool TaskTicks::isPending(const QString& id) const {
    return pending_.contains(QUuid::fromString(id));
}

void TaskTicks::land(bool all) {
    QList<QUuid> due;
    for (auto it = pending_.cbegin(); it != pending_.cend(); ++it)
        if (all || it->hasExpired()) due << it.key();
    for (const QUuid& id : due) {
        pending_.remove(id);
        // Done or deleted elsewhere meanwhile: the tick has nothing left to do.
        const std::optional<TaskItem> task = library_.task(id);
        if (task && task->bucket != TaskBucket::done) library_.moveTask(id, TaskBucket::done);
    }
    if (!pending_.isEmpty()) {
        const auto soonest = std::min_element(pending_.cbegin(), pending_.cend(), [](const auto& a, const auto& b) {
            return a.deadlineNSecs() < b.deadlineNSecs();
        });
        next_.start(std::max<qint64>(0, soonest->remainingTime()));
    } else {
        next_.stop();
    }
    if (!due.isEmpty()) emit pendingChanged();
}

}  // namespace corvella

#include "moc_TaskTicks.cpp"
