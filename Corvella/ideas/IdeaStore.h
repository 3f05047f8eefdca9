#pragma once

#include <QList>
#include <QString>
#include <QUuid>
#include <optional>

namespace corvella {

// The idea files of a library: one "<ID>.json" per idea directly in `directory` (the library root's
// "Ideas" folder); its subfolders, such as the read marks, hold no ideas.
struct IdeaStore {
    QString directory;
    bool resolvesConflicts = false;

    bool operator==(const IdeaStore&) const = default;

    // The store of a library root.
    static IdeaStore at(const QString& root, bool resolvesConflicts);

    QString recordFile(const QUuid& id) const;
    // Visible "<ID>.json" files whose name is exactly an upper-case id; an unlistable folder has none.
    QList<QUuid> recordIDs() const;
    // The id a path names when it is an idea file directly inside `directory`, else none.
    std::optional<QUuid> recordID(const QString& path) const;
    void deleteRecord(const QUuid& id) const;

    struct MoveOutcome {
        int moved = 0;     // idea files
        int collided = 0;  // files left behind because the destination has one of that name
    };
    // Moves the whole folder, read marks included, into `destination`, never over a file already
    // there. Throws tessaline's Error when the destination cannot be created; single files that fail
    // are logged and left.
    MoveOutcome moveFolder(const QString& destination) const;
};

}  // namespace corvella
