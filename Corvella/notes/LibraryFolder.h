#pragma once

#include "TessalineUtils/FileStamp.h"
#include "TessalineUtils/SerialExecutor.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <any>
#include <memory>
#include <mutex>
#include <optional>

namespace corvella {

using tessaline::FileStamp;

// One library's file work: a serial worker for every write, delete and re-read, and the table of file
// versions the library itself last wrote or read, by which it passes over its own writes.
class LibraryFolder {
public:
    explicit LibraryFolder(bool resolvesConflicts);
    // Waits for the queued work to finish.
    ~LibraryFolder();
    LibraryFolder(const LibraryFolder&) = delete;
    LibraryFolder& operator=(const LibraryFolder&) = delete;

    bool resolvesConflicts() const { return resolvesConflicts_; }

    // Queues work on the folder's worker and returns at once.
    void enqueue(std::function<void()> work);
    // Runs `job` on the worker after everything queued before it; resumes the caller with its result.
    template <typename F>
    auto run(F job) {
        return executor_.run(std::move(job));
    }
    // Blocks until everything queued so far has run (quit, tests).
    void drain();
    // At the quit: as `drain`, until the quit's time is up; what has not started then is left undone.
    void drainForQuit();
    bool isWorkerThread() const { return executor_.isCurrentThread(); }

    void rememberWrite(const QString& path);
    bool isOwnWrite(const QString& path) const;
    // Whether `stamp` is the version of `path` last written or read here.
    bool holds(const QString& path, const FileStamp& stamp) const;
    void setHeld(const QString& path, const std::optional<FileStamp>& stamp);
    // Drops the entry of `path` when it is still `stamp`: that version was read but not taken in.
    void forgetHeld(const QString& path, const FileStamp& stamp);

    // What this library knows of the content of a record file, for the next write of it to meet the file
    // against: the record the file held when last written or read here, the digest of its bytes when this
    // library wrote them, and the record that write was asked for (a merge with a change from elsewhere
    // wrote another), with the digest of the bytes of that last write and the record the file held just
    // before it, the version that write met (a sync tool's conflict copy of the file most likely grew from
    // it). Kept by the worker; untyped here, each record type keeps its own.
    struct HeldContent {
        std::any record;
        QByteArray digest;
        std::any meant;
        QByteArray written;
        std::any replaced;
    };
    HeldContent heldContent(const QString& path) const;
    void setHeldContent(const QString& path, HeldContent content);
    // The record just read of `path` (none: no file) and the digest of its bytes; what is known of its last
    // write stays.
    void setHeldRead(const QString& path, std::any record, QByteArray digest);
    void forgetContent(const QString& path);

    // Writes `data` atomically (aside, fsync, rename); an error text on failure.
    static std::optional<QString> writeCoordinated(const QByteArray& data, const QString& path);

private:
    bool resolvesConflicts_;
    tessaline::SerialExecutor executor_;
    mutable std::mutex heldLock_;
    QHash<QString, FileStamp> held_;
    QHash<QString, HeldContent> content_;
    std::unique_ptr<QObject> quitObserver_;
};

// The running save counter of one library, used on the main thread only.
class SaveLog {
public:
    void recordSave(const QUuid& id) { savedAt_.insert(id, ++mark_); }
    qint64 mark() const { return mark_; }
    QSet<QUuid> savedSince(qint64 mark) const;

private:
    qint64 mark_ = 0;
    QHash<QUuid, qint64> savedAt_;
};

// What a folder watcher reports.
struct FolderChange {
    bool everything = false;
    QStringList files;  // paths under the watched folder
    static FolderChange all() { return {true, {}}; }
    static FolderChange of(QStringList files) { return {false, std::move(files)}; }
    bool operator==(const FolderChange&) const = default;
};

}  // namespace corvella
