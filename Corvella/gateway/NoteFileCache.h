#pragma once

#include "Corvella/gateway/JSONValue.h"

#include <QString>
#include <QStringList>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>

#include <sys/types.h>

namespace corvella::gateway {

// The parsed "note.json" of each note folder, kept between operations. The kernel's change notices
// for the notes folder and every cached note folder are read before each answer, so a file changed
// by anyone, however quickly and at whatever size, is read again; what has no notice (a link, a
// folder the watch limit left out, an overflowing queue) is read from disk every time.
class NoteFileCache {
public:
    explicit NoteFileCache(QString notesFolder);
    ~NoteFileCache();
    NoteFileCache(const NoteFileCache&) = delete;
    NoteFileCache& operator=(const NoteFileCache&) = delete;

    // A JSON file parsed whole; none when it cannot be read or is not JSON, and when it is no regular file
    // inside `folder` (links resolved) within the record size limit.
    static std::optional<JSONValue> parsedFile(const QString& path, const QString& folder);

    const QString& notesFolder() const { return folder_; }
    // The names in the notes folder, sorted.
    QStringList folderNames();
    // The parsed record of one note folder; null when it cannot be read or is not JSON. Shared, not
    // copied: a whole-library read hands on thousands of them.
    std::shared_ptr<const JSONValue> note(const QString& folderName);

private:
    struct Entry {
        int watch = -1;
        bool valid = false;
        std::shared_ptr<const JSONValue> value;
    };
    void drainLocked();
    void forgetLocked(const QString& name);
    void resetLocked();
    void watchFolderLocked();

    QString folder_;
    std::mutex lock_;
    int inotify_ = -1;
    int folderWatch_ = -1;
    // The watched folder itself: another one put at the same path (a parent renamed) starts afresh.
    dev_t folderDevice_ = 0;
    ino_t folderInode_ = 0;
    std::optional<QStringList> names_;
    std::map<QString, Entry> entries_;
    std::unordered_map<int, QString> byWatch_;
};

}  // namespace corvella::gateway
