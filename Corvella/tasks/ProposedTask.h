#pragma once

#include "Corvella/tasks/TaskKinds.h"

#include <QList>
#include <QString>
#include <QUuid>
#include <optional>

namespace corvella {

// A task found in a note, not yet added.
struct ProposedTask {
    static constexpr int titleLimit = 58;

    QUuid id;
    QString title;
    std::optional<QString> description;
    TaskBucket bucket = TaskBucket::next;
    std::optional<QString> project;
    std::optional<QString> waitingOn;
    std::optional<TaskEffort> effort;
    std::optional<QString> lifeArea;
    bool isForToday = false;
    bool isAccepted = true;
    bool operator==(const ProposedTask&) const = default;
};

// The coach's answer on whether a task belongs to today.
struct TaskPlacement {
    QUuid taskID;
    bool isToday = false;
    std::optional<QString> reason;
    bool operator==(const TaskPlacement&) const = default;
};

// What the planning coach proposes for today; the numbers count from 1 into the list sent with it.
struct CoachProposal {
    QString outcome;
    QString sacrifice;
    QString reason;
    std::optional<int> outcomeNumber;
    QList<int> supportingNumbers;
    bool operator==(const CoachProposal&) const = default;
};

}  // namespace corvella
