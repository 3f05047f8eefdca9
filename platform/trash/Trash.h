#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <memory>

namespace platform::trash {

// A place removed files go to and can be brought back from.
class Trash {
public:
    struct Entry {
        QString path;        // where the removed file now lies
        QDateTime modified;  // its content modification time; invalid when it cannot be read
    };
    virtual ~Trash() = default;
    // Moves the file or folder at `path` into the trash; false when it could not.
    virtual bool discard(const QString& path) = 0;
    // What lies in the trash now (not recursive).
    virtual QList<Entry> entries() const = 0;
    // Moves a trashed entry to `target` and forgets what the trash kept about it.
    virtual bool restore(const Entry& entry, const QString& target) = 0;
};

// The user's freedesktop Trash ($XDG_DATA_HOME/Trash).
std::unique_ptr<Trash> makeUserTrash();
// A plain folder: a clash gets " " + 8 characters of a fresh UUID + "." + the extension.
std::unique_ptr<Trash> makeFolderTrash(const QString& folder);

}  // namespace platform::trash
