#pragma once

#include <QList>
#include <QString>
#include <QUuid>
#include <optional>

namespace corvella {

// The task files of a library: one "<ID>.json" per task in `directory`.
struct TaskStore {
    QString directory;
    bool resolvesConflicts = false;

    bool operator==(const TaskStore&) const = default;

    QString recordFile(const QUuid& id) const;
    // Visible "<ID>.json" files whose name is exactly an upper-case id; an unlistable folder has none.
    QList<QUuid> recordIDs() const;
    // The id a path names when it is a task file directly inside `directory`, else none.
    std::optional<QUuid> recordID(const QString& path) const;

    struct MoveOutcome {
        int moved = 0;
        // Files left behind because the destination already has a file of that name.
        int collided = 0;
    };
    // Moves every task file into `destination`, never over a file already there. Throws tessaline's
    // Error when the destination cannot be created; single files that fail are logged and left.
    MoveOutcome moveRecords(const QString& destination) const;
    void deleteRecord(const QUuid& id) const;
};

}  // namespace corvella
