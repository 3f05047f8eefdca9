#pragma once

#include "Corvella/notes/RecordCoders.h"
#include "Corvella/tasks/TaskKinds.h"

#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <QUuid>
#include <optional>

namespace corvella {

// One thing to do, stored as "Tasks/<ID>.json".
struct TaskItem {
    static constexpr int titleLimit = 120;

    QUuid id;
    QString title;
    TaskBucket bucket = TaskBucket::next;
    QDateTime createdAt;
    QDateTime updatedAt;
    std::optional<QString> project;
    std::optional<QString> waitingOn;
    std::optional<QDateTime> date;  // the day it is planned for
    std::optional<QUuid> noteID;
    std::optional<QDateTime> completedAt;
    std::optional<TaskEffort> effort;
    std::optional<QString> lifeArea;
    std::optional<QDateTime> scheduledStart;
    std::optional<QString> blockEventID;
    std::optional<QString> description;
    std::optional<QString> placementReason;
    // Members of the file this build does not know (another program's), written back unchanged.
    OtherMembers otherMembers;

    bool operator==(const TaskItem&) const = default;

    // Line breaks of every kind become blanks, the ends are trimmed; longer than `limit` characters: cut there, or back
    // before the last blank when that lies past half the limit, and "…" appended.
    static QString clipTitle(const QString& text, qsizetype limit);

    // Files the task in another bucket at `date`; nothing when it is already there.
    void move(TaskBucket to, const QDateTime& date);
    // A blank query matches; else a case- and diacritic-blind substring of the task's texts.
    bool matches(const QString& query) const;
    bool needsWaitingOn() const;
    std::optional<QString> appendingPlacementReason(const std::optional<QString>& text) const;
    // "Waiting on <name>" for a waiting task with a name, else its project.
    std::optional<QString> waitingOrProject() const;

    // Unknown or legacy buckets read as next and an unknown effort as none; throws RecordDecodingError
    // for a missing required key or a value of the wrong type.
    static TaskItem fromJson(const QJsonObject& object);
    static bool knowsMember(QStringView key);
    // The held copy first, a conflicting copy second: the one changed last (the held one on a tie), with the
    // earlier creation date and the other members of both.
    static TaskItem merge(const TaskItem& held, const TaskItem& other);
};

QJsonObject toJson(const TaskItem& task);

// Trimmed of white space and line breaks; none when nothing is left.
std::optional<QString> trimmedOrNone(const std::optional<QString>& text);

}  // namespace corvella
