#include "Corvella/tasks/TasksLibrary.h"

#include "TessalineUtils/Preferences.h"
#include "TessalineUtils/SettingsKey.h"

namespace corvella {

std::optional<TimeBlockWriter> TasksLibrary::blockWriter() const {
    using tessaline::SettingsKey;
    using tessaline::SettingsKeys::rawValue;
    if (!calendar_) return std::nullopt;
    if (!preferences_->boolValue(rawValue(SettingsKey::calendarEnabled), false)) return std::nullopt;
    // Registered true at start-up; a reader without the registration gives the same answer.
    if (!preferences_->boolValue(rawValue(SettingsKey::calendarWritesBlocks), true)) return std::nullopt;
    if (calendar_->authorization() != platform::CalendarAuthorization::fullAccess) return std::nullopt;
    return TimeBlockWriter(*calendar_);
}

void TasksLibrary::scheduleBlock(const QUuid& id, const QDateTime& start) {
    std::optional<TaskItem> t = task(id);
    if (!t) return;
    t->scheduledStart = roundedBlockStart(start);
    if (auto writer = blockWriter())
        if (auto eventID = writer->write(*t)) t->blockEventID = eventID;
    saveTask(*t, true);
}

void TasksLibrary::clearBlock(const QUuid& id) {
    std::optional<TaskItem> t = task(id);
    if (!t) return;
    if (auto writer = blockWriter()) writer->remove(*t);
    t->scheduledStart.reset();
    t->blockEventID.reset();
    saveTask(*t, true);
}

QList<TaskItem> TasksLibrary::blocks(const QDate& day) const {
    QList<TaskItem> out;
    for (const TaskItem& t : tasks_)
        if (t.scheduledStart && t.bucket != TaskBucket::done && t.scheduledStart->toLocalTime().date() == day)
            out.append(t);
    std::stable_sort(out.begin(), out.end(),
                     [](const TaskItem& a, const TaskItem& b) { return *a.scheduledStart < *b.scheduledStart; });
    return out;
}

void TasksLibrary::followCalendarBlocks() {
    const auto writer = blockWriter();
    if (!writer) return;
    const QList<TaskItem> snapshot = tasks_;
    for (TaskItem t : snapshot) {
        if (!t.blockEventID) continue;
        const TimeBlockWriter::BlockState state = writer->state(t);
        switch (state.kind) {
            case TimeBlockWriter::BlockState::Kind::unchanged:
                continue;
            case TimeBlockWriter::BlockState::Kind::moved:
                t.scheduledStart = state.to;
                break;
            case TimeBlockWriter::BlockState::Kind::gone:
                t.scheduledStart.reset();
                t.blockEventID.reset();
                break;
        }
        t.updatedAt = clock_->now();
        saveTask(t, false);
    }
}

}  // namespace corvella
