#pragma once

#include <QByteArray>
#include <QString>
#include <expected>
#include <functional>
#include <optional>

namespace tessaline {

// Reading and writing the application's own files in folders other programs also write to (synced
// folders, the user's data folders): a file there may be a link to anywhere, a FIFO or a device.

// Far above any real record (a day-long meeting's transcript is a few megabytes), low enough that a file
// without end (a link to a device) or a runaway one is refused before it fills memory.
inline constexpr qint64 recordSizeLimit = 128LL * 1024 * 1024;

struct FileReadError {
    // `missing`: nothing at the path. `damaged`: something is there that is not a readable record: a link
    // leaving the folder, a FIFO, socket or device, a file above the size limit, or a read error.
    enum class Kind { missing, damaged };
    Kind kind = Kind::damaged;
    QString message;
};

// Opens `path` for reading when it is a regular file of at most `limit` bytes that lies inside
// `folder` once every link is resolved (anywhere when `folder` is empty). Never blocks on a FIFO or device (opened
// non-blocking, then checked, and only then set back to blocking reads). Answers the open descriptor; the caller closes
// it.
std::expected<int, FileReadError> openFileInside(const QString& folder, const QString& path,
                                                 qint64 limit = recordSizeLimit);

// Reads a whole file under the same rules; a file that grows past `limit` while it is read is damaged.
std::expected<QByteArray, FileReadError> readFileInside(const QString& folder, const QString& path,
                                                        qint64 limit = recordSizeLimit);
// One of the application's own files, bound by the folder it is in.
std::expected<QByteArray, FileReadError> readRecordFile(const QString& path, qint64 limit = recordSizeLimit);

// Writes `data` to `path` atomically (a temporary file in the same folder, fsync, rename) when the
// folder `path` lies in is `folder` or inside it once links are resolved; otherwise an error and nothing
// is written. A link at `path` itself is replaced by the file, never written through. `permissions` is the
// POSIX mode of the new file. Returns an error text, or none on success.
std::optional<QString> writeFileAtomicallyInside(const QString& folder, const QString& path, const QByteArray& data,
                                                 int permissions = 0600);
// The same, asking `beforeRename` once the new file is on disk: an error text it answers stops the write there
// (the path keeps what it holds), as when the file at `path` is no longer the version the write was made for.
std::optional<QString> writeFileAtomicallyInside(const QString& folder, const QString& path, const QByteArray& data,
                                                 int permissions,
                                                 const std::function<std::optional<QString>()>& beforeRename);

// Held by every copy of the application while it looks at a record file and replaces it, so that two
// copies over one folder on one machine (two users' homes) never both find a file unchanged and then write
// over each other: the second finds the first's version and keeps it aside. An advisory lock on the folder
// itself (no file is added to it), waited for a bounded time (2 s); where the folder takes no lock (a network
// share may not lock for other machines), the write goes on without one. Where another copy holds it past
// the bound (frozen inside its write, a hung disk), the write does not go on: `busy`. End-to-end tests freeze
// a copy right after it took the lock of a folder they name in CORVELLA_TEST_STOP_WRITING_IN (unset, nothing).
class FolderWriteLock {
public:
    explicit FolderWriteLock(const QString& folder, bool wait = true);
    // The bound every lock waits for another copy (2 s). Tests that freeze a copy inside its write shorten it,
    // so that each write meeting the frozen copy gives up sooner.
    static void setBound(int milliseconds);
    static int bound();
    ~FolderWriteLock();
    FolderWriteLock(const FolderWriteLock&) = delete;
    FolderWriteLock& operator=(const FolderWriteLock&) = delete;
    // Whether this holds the lock (no other copy is writing in the folder).
    bool held() const { return held_; }
    // Whether another copy held it for the whole bound: a write now could rename over that copy's.
    bool busy() const { return busy_; }

private:
    int fd_ = -1;
    bool held_ = false;
    bool busy_ = false;
};

// Removes from `folder` the temporary files `writeFileAtomicallyInside` leaves when its process is killed in
// the middle of a write: "<name>.<random>" for a `name` ending in `suffix`, a regular file of this user
// untouched for `olderThanSeconds` (a write under way in another process is never that old: not every
// writer of a folder takes its `FolderWriteLock`, nor does an older build or a sync tool). Nothing else is
// looked at. Answers how many were removed.
int removeLeftoverWrites(const QString& folder, const QString& suffix, qint64 olderThanSeconds = 60);

// `Paths::privateTempFolder` makes "<prefix>XXXXXX" under $TMPDIR and holds a lock on it while its process runs.
inline constexpr char privateTempPrefix[] = "corvella-";
// Leaves in `folder`, just made by `Paths::privateTempFolder`, the mark that it is ours: a file recording the
// folder's name and identity. False when it could not be written (the folder is then never cleaned up by a
// later run, only by its own).
bool markPrivateTempFolder(const QString& folder);
// Removes from `parent` ($TMPDIR when empty) the private folders of runs that were killed: named as
// `Paths::privateTempFolder` names them, holding the mark it left there for that very folder, this user's,
// mode 0700, not a link, untouched for `olderThanSeconds` and locked by no running process. A folder without
// the mark is never touched, whatever its name (a person's "corvella-drafts", an older build's). What a
// marked folder holds goes too, links removed and never followed. Answers how many went.
int removeStaleTempFolders(qint64 olderThanSeconds = 3600, const QString& parent = QString());

}  // namespace tessaline
