#include "Corvella/tasks/TaskKinds.h"

#include "Corvella/notes/EnumNames.h"

#include <QCoreApplication>

namespace corvella {

namespace {

constexpr EnumNameTable<TaskBucket, 4> bucketNames{{{TaskBucket::next, "next"},
                                                    {TaskBucket::waiting, "waiting"},
                                                    {TaskBucket::later, "later"},
                                                    {TaskBucket::done, "done"}}};
constexpr EnumNameTable<TaskEffort, 3> effortNames{
    {{TaskEffort::quick, "quick"}, {TaskEffort::short_, "short"}, {TaskEffort::deep, "deep"}}};
constexpr EnumNameTable<FocusStatus, 3> statusNames{
    {{FocusStatus::committed, "committed"}, {FocusStatus::done, "done"}, {FocusStatus::missed, "missed"}}};

QString tr(const char* text) {
    return QCoreApplication::translate("Tasks", text);
}

}  // namespace

namespace TaskBuckets {

QString rawValue(TaskBucket bucket) {
    return enumName(bucketNames, bucket);
}

std::optional<TaskBucket> fromRaw(const QString& raw) {
    return enumFromName(bucketNames, raw);
}

QString title(TaskBucket bucket) {
    switch (bucket) {
        case TaskBucket::next:
            return tr("Next");
        case TaskBucket::waiting:
            return tr("Waiting");
        case TaskBucket::later:
            return tr("Later");
        case TaskBucket::done:
            return tr("Done");
    }
    return {};
}

QString emptyMessage(TaskBucket bucket) {
    switch (bucket) {
        case TaskBucket::next:
            return tr("Nothing to do next. Record something.");
        case TaskBucket::waiting:
            return tr("You are not waiting on anybody.");
        case TaskBucket::later:
            return tr("Nothing put off for now.");
        case TaskBucket::done:
            return tr("Nothing ticked off yet.");
    }
    return {};
}

QString systemImage(TaskBucket bucket) {
    switch (bucket) {
        case TaskBucket::next:
            return QStringLiteral("arrow.right.circle");
        case TaskBucket::waiting:
            return QStringLiteral("person.crop.circle.badge.clock");
        case TaskBucket::later:
            return QStringLiteral("moon.zzz");
        case TaskBucket::done:
            return QStringLiteral("checkmark.circle");
    }
    return {};
}

}  // namespace TaskBuckets

namespace TaskEfforts {

QString rawValue(TaskEffort effort) {
    return enumName(effortNames, effort);
}

std::optional<TaskEffort> fromRaw(const QString& raw) {
    return enumFromName(effortNames, raw);
}

QString title(TaskEffort effort) {
    switch (effort) {
        case TaskEffort::quick:
            return tr("Quick");
        case TaskEffort::short_:
            return tr("An hour");
        case TaskEffort::deep:
            return tr("Deep work");
    }
    return {};
}

int blockDuration(std::optional<TaskEffort> effort) {
    if (!effort) return 3600;
    switch (*effort) {
        case TaskEffort::quick:
            return 900;
        case TaskEffort::short_:
            return 3600;
        case TaskEffort::deep:
            return 10800;
    }
    return 3600;
}

}  // namespace TaskEfforts

namespace FocusStatuses {

QString rawValue(FocusStatus status) {
    return enumName(statusNames, status);
}

std::optional<FocusStatus> fromRaw(const QString& raw) {
    return enumFromName(statusNames, raw);
}

}  // namespace FocusStatuses

}  // namespace corvella
