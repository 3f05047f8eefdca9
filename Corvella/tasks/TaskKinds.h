#pragma once

#include <QString>
#include <optional>

namespace corvella {

// The lists a task can be in, in display order.
enum class TaskBucket { next, waiting, later, done };
inline constexpr TaskBucket allTaskBuckets[] = {TaskBucket::next, TaskBucket::waiting, TaskBucket::later,
                                                TaskBucket::done};

// How much a task asks of the day.
enum class TaskEffort { quick, short_, deep };

// Where a day's commitment stands.
enum class FocusStatus { committed, done, missed };

namespace TaskBuckets {
QString rawValue(TaskBucket bucket);
// Exactly one of the four raw texts; anything else gives none.
std::optional<TaskBucket> fromRaw(const QString& raw);
QString title(TaskBucket bucket);
QString emptyMessage(TaskBucket bucket);
// The symbol shown for the list.
QString systemImage(TaskBucket bucket);
}  // namespace TaskBuckets

namespace TaskEfforts {
QString rawValue(TaskEffort effort);
std::optional<TaskEffort> fromRaw(const QString& raw);
QString title(TaskEffort effort);
// The length of a time block, in seconds; an hour without an effort.
int blockDuration(std::optional<TaskEffort> effort);
}  // namespace TaskEfforts

namespace FocusStatuses {
QString rawValue(FocusStatus status);
std::optional<FocusStatus> fromRaw(const QString& raw);
}  // namespace FocusStatuses

}  // namespace corvella
