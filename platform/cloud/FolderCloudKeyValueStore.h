#pragma once

#include "TessalineUtils/QuitSequence.h"
#include "platform/cloud/CloudKeyValueStore.h"

#include <QFileSystemWatcher>
#include <QHash>
#include <QSet>
#include <QTimer>

#include <chrono>

namespace platform {

// The shared store as one JSON file in a folder that a file-sync service keeps the same on
// every machine. Local writes are merged into the file at `synchronize`, key by key, while no other
// writer on this computer can come between the read and the write (a folder another writer holds is never
// waited for: our writes wait and go a little later, while what the others wrote is taken in at once; on a
// thread without an event loop `synchronize` answers false and changes nothing; at quit, what still waits
// is written once the lock is free, waited for a bounded time); edits of the file by
// another machine are noticed through the file watcher. The file keeps when each key last changed, by which the
// conflict copies a sync tool leaves beside it are folded in key by key, the later change winning.
class FolderCloudKeyValueStore final : public CloudKeyValueStore {
    Q_OBJECT
public:
    explicit FolderCloudKeyValueStore(QString folder, QObject* parent = nullptr);

    static QString fileName() { return QStringLiteral("com.corvella.app.kvstore.json"); }
    // The file's member holding, per key, when it last changed (milliseconds since 1970); never a key itself.
    static QString changeTimesMember() { return QStringLiteral("~changedAt"); }
    QString filePath() const;
    // Far above what the shared settings hold (a few dozen values of at most 64 KiB, and one insights
    // record per computer): a larger file (or conflict copy) is not read, nor rewritten whole at the next change.
    static constexpr qint64 fileSizeLimit = 8 * 1024 * 1024;

    std::optional<QVariant> value(const QString& key) const override;
    void setValue(const QString& key, const QVariant& value) override;
    void remove(const QString& key) override;
    QVariantMap dictionary() const override { return local_; }
    bool synchronize() override;
    bool waitsForAnotherWriter() const override { return retry_.isActive() && hasPending(); }
    bool isConfigured() const override { return !folder_.isEmpty(); }
    // Goes through `folder` from now on (empty: none), taking in what its file holds.
    void setFolder(const QString& folder);

    // The pause before a write tries the folder's lock again while another writer holds it: from the first to
    // the longest, doubling, each drawn at random from its upper half.
    static constexpr std::chrono::milliseconds minimumLockRetry{100};
    static constexpr std::chrono::milliseconds maximumLockRetry{30'000};
    // How long the quit waits for the lock to write what still waits.
    static constexpr std::chrono::milliseconds quitLockWait{2'000};

    // Tests: the lock call (flock), to play a folder whose file system has no locks.
    static inline int (*lockCall)(int, int) = nullptr;

    // Re-reads the shared file and announces what other machines changed.
    void reload();

    // The keys' values with the time each last changed (a removed key keeps its time).
    struct Version {
        QVariantMap values;
        QHash<QString, qint64> changedAt;
    };
    // Per key, the version that changed it last; `held` on a tie.
    static Version merged(const Version& held, const Version& other);

private:
    // The file with its conflict copies folded in (`folded` names the copies taken, `foldedChanges` tells
    // whether they changed anything); none when the file itself cannot be read.
    std::optional<Version> readShared(QStringList* folded = nullptr, bool* foldedChanges = nullptr) const;
    QStringList adoptShared(const Version& shared);
    void watch();
    // Another writer holds the folder: nothing is read or written now, and `synchronize` runs again soon.
    // False when nothing will try again (a thread without an event loop).
    bool retryLater();
    bool hasPending() const { return !pendingSets_.isEmpty() || !pendingRemoves_.isEmpty(); }
    // At quit: what waits for the lock is written once it is free, within `quitLockWait`.
    QCoro::Task<> writePendingAtQuit();

    QString folder_;
    QVariantMap local_;
    QHash<QString, qint64> changedAt_;
    QVariantMap pendingSets_;
    QSet<QString> pendingRemoves_;
    QHash<QString, qint64> pendingTimes_;
    QFileSystemWatcher watcher_;
    QTimer retry_;
    std::chrono::milliseconds lockRetry_{0};
    tessaline::QuitSequence::Registration quitStep_;
};

}  // namespace platform
