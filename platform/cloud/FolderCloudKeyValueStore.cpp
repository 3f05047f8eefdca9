#include "platform/cloud/FolderCloudKeyValueStore.h"

#include "TessalineUtils/BundleInfo.h"
#include "TessalineUtils/Logging.h"
#include "TessalineUtils/Paths.h"
#include "TessalineUtils/Preferences.h"
#include "TessalineUtils/SettingsKey.h"
#include "TessalineUtils/SafeFiles.h"
#include "TessalineUtils/SyncConflicts.h"
#include "TessalineUtils/TimerWaits.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QThread>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <utility>

Q_LOGGING_CATEGORY(lcCloudStore, "com.corvella.CloudKeyValueStore")

namespace platform {

FolderCloudKeyValueStore::FolderCloudKeyValueStore(QString folder, QObject* parent)
    : CloudKeyValueStore(parent), folder_(std::move(folder)) {
    if (auto shared = readShared()) {
        local_ = shared->values;
        changedAt_ = shared->changedAt;
    }
    retry_.setSingleShot(true);
    connect(&retry_, &QTimer::timeout, this, [this] { synchronize(); });
    connect(&watcher_, &QFileSystemWatcher::fileChanged, this, [this] { reload(); });
    connect(&watcher_, &QFileSystemWatcher::directoryChanged, this, [this] { reload(); });
    watch();
    // A store made on a worker (its own writer there) is not the application's.
    if (QCoreApplication* app = QCoreApplication::instance(); app && thread() == app->thread())
        quitStep_ = tessaline::QuitSequence::add(tessaline::QuitSequence::Stage::settle, QStringLiteral("the synced settings"),
                                                 [this] { return writePendingAtQuit(); });
}

QCoro::Task<> FolderCloudKeyValueStore::writePendingAtQuit() {
    const QDeadlineTimer deadline(quitLockWait);
    while (hasPending() && QFileInfo(folder_).isDir()) {
        // Tried now, not at the retry's time: the loop ends soon.
        retry_.stop();
        synchronize();
        const bool waiting = waitsForAnotherWriter();
        retry_.stop();
        // Written, or failed for another reason (logged).
        if (!waiting) break;
        if (deadline.hasExpired()) {
            qCWarning(lcCloudStore) << "quitting with settings not written to the synced folder: another writer"
                                       " holds it";
            break;
        }
        auto turn = tessaline::sleepFor(std::chrono::milliseconds(50));
        co_await std::move(turn);
    }
}

void FolderCloudKeyValueStore::setFolder(const QString& folder) {
    if (folder == folder_) return;
    if (!watcher_.files().isEmpty()) watcher_.removePaths(watcher_.files());
    if (!watcher_.directories().isEmpty()) watcher_.removePaths(watcher_.directories());
    folder_ = folder;
    // What the new folder's file holds replaces what the old one held; our unsent changes stay pending.
    QStringList changed;
    if (!folder_.isEmpty())
        if (auto shared = readShared()) changed = adoptShared(*shared);
    watch();
    emit configurationChanged();
    if (!changed.isEmpty()) emit changedExternally(changed, true);
}

QString FolderCloudKeyValueStore::filePath() const {
    return folder_ + u'/' + fileName();
}

void FolderCloudKeyValueStore::watch() {
    if (folder_.isEmpty()) return;
    if (QFileInfo(folder_).isDir() && !watcher_.directories().contains(folder_)) watcher_.addPath(folder_);
    // A replaced file (atomic rename) drops out of the watcher; add it again each time.
    if (QFileInfo::exists(filePath()) && !watcher_.files().contains(filePath())) watcher_.addPath(filePath());
}

std::optional<QVariant> FolderCloudKeyValueStore::value(const QString& key) const {
    // Without a folder nothing is shared, so nothing is kept either.
    if (folder_.isEmpty()) return std::nullopt;
    auto it = local_.constFind(key);
    if (it == local_.constEnd()) return std::nullopt;
    return *it;
}

void FolderCloudKeyValueStore::setValue(const QString& key, const QVariant& value) {
    if (folder_.isEmpty() || key == changeTimesMember()) return;
    local_.insert(key, value);
    pendingSets_.insert(key, value);
    pendingRemoves_.remove(key);
    pendingTimes_.insert(key, QDateTime::currentMSecsSinceEpoch());
}

void FolderCloudKeyValueStore::remove(const QString& key) {
    if (folder_.isEmpty()) return;
    local_.remove(key);
    pendingSets_.remove(key);
    pendingRemoves_.insert(key);
    pendingTimes_.insert(key, QDateTime::currentMSecsSinceEpoch());
}

FolderCloudKeyValueStore::Version FolderCloudKeyValueStore::merged(const Version& held, const Version& other) {
    Version out = held;
    QSet<QString> keys;
    for (auto it = other.values.begin(); it != other.values.end(); ++it) keys.insert(it.key());
    for (auto it = other.changedAt.begin(); it != other.changedAt.end(); ++it) keys.insert(it.key());
    for (const QString& key : keys) {
        const qint64 mine = held.changedAt.value(key, 0), theirs = other.changedAt.value(key, 0);
        // The other version's change is later, or it holds a key the held one never had.
        const bool takeOther = theirs > mine || (theirs == mine && !held.values.contains(key) &&
                                                 !held.changedAt.contains(key));
        if (!takeOther) continue;
        if (const auto value = other.values.constFind(key); value != other.values.constEnd())
            out.values.insert(key, *value);
        else
            out.values.remove(key);
        if (other.changedAt.contains(key)) out.changedAt.insert(key, theirs);
    }
    return out;
}

namespace {

// One version of the shared file; none when it cannot be read (a half-synced or damaged file is never
// taken as empty).
std::optional<FolderCloudKeyValueStore::Version> readVersion(const QString& path) {
    const auto data = tessaline::readRecordFile(path, FolderCloudKeyValueStore::fileSizeLimit);
    if (!data) {
        if (data.error().kind == tessaline::FileReadError::Kind::missing) return FolderCloudKeyValueStore::Version{};
        qCWarning(lcCloudStore) << "shared settings file is unreadable:" << data.error().message;
        return std::nullopt;
    }
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(*data, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) {
        qCWarning(lcCloudStore) << "shared settings file is unreadable:" << error.errorString();
        return std::nullopt;
    }
    FolderCloudKeyValueStore::Version version;
    const QJsonObject object = doc.object();
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (it.key() != FolderCloudKeyValueStore::changeTimesMember()) {
            version.values.insert(it.key(), CloudValueCoding::decode(it.value()));
            continue;
        }
        const QJsonObject times = it.value().toObject();
        for (auto t = times.begin(); t != times.end(); ++t)
            if (t.value().isDouble()) version.changedAt.insert(t.key(), qint64(t.value().toDouble()));
    }
    return version;
}

QByteArray encodeVersion(const QVariantMap& values, const QHash<QString, qint64>& changedAt) {
    QJsonObject object;
    for (auto it = values.begin(); it != values.end(); ++it) object.insert(it.key(), CloudValueCoding::encode(it.value()));
    QJsonObject times;
    for (auto it = changedAt.begin(); it != changedAt.end(); ++it) times.insert(it.key(), double(it.value()));
    if (!times.isEmpty()) object.insert(FolderCloudKeyValueStore::changeTimesMember(), times);
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// Holds off every other writer of the folder on this computer (another instance, another user of the
// folder) between reading the shared file and writing it back, so that no write is lost between them.
// Never waited for: anyone who can open the folder can hold it for as long as they like. A folder whose
// file system takes no locks (ENOLCK on a network mount, EOPNOTSUPP) is written without one, as before
// there was a lock: only another holder makes it busy.
class FolderLock {
public:
    explicit FolderLock(const QString& folder)
        : fd_(::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
        if (fd_ < 0) return;
        const auto lock = FolderCloudKeyValueStore::lockCall ? FolderCloudKeyValueStore::lockCall : ::flock;
        int result;
        while ((result = lock(fd_, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
        }
        if (result != 0) {
            busy_ = errno == EWOULDBLOCK;
            if (!busy_) {
                static bool told = false;
                if (!std::exchange(told, true))
                    qCInfo(lcCloudStore) << "the synced folder cannot be locked; writing without the lock:"
                                         << qt_error_string(errno);
            }
            ::close(fd_);
            fd_ = -1;
        }
    }
    ~FolderLock() {
        if (fd_ >= 0) ::close(fd_);  // closing lets go of the lock
    }
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

    // Another holds it now.
    bool busy() const { return busy_; }

private:
    int fd_;
    bool busy_ = false;
};

}  // namespace

std::optional<FolderCloudKeyValueStore::Version> FolderCloudKeyValueStore::readShared(QStringList* folded,
                                                                                    bool* foldedChanges) const {
    if (folder_.isEmpty()) return Version{};
    std::optional<Version> shared = readVersion(filePath());
    if (!shared) return std::nullopt;
    // Versions written on two computers at once that the sync tool set beside the file: the later change of
    // each key wins, the file's on a tie.
    for (const QString& copy : tessaline::conflictCopies(filePath())) {
        const std::optional<Version> other = readVersion(copy);
        if (!other) continue;
        Version next = merged(*shared, *other);
        if (foldedChanges && (next.values != shared->values || next.changedAt != shared->changedAt))
            *foldedChanges = true;
        *shared = std::move(next);
        if (folded) *folded << copy;
    }
    return shared;
}

QStringList FolderCloudKeyValueStore::adoptShared(const Version& shared) {
    QVariantMap merged = shared.values;
    QHash<QString, qint64> times = shared.changedAt;
    for (auto it = pendingSets_.begin(); it != pendingSets_.end(); ++it) merged.insert(it.key(), it.value());
    for (const auto& key : pendingRemoves_) merged.remove(key);
    // A change made here is the latest, whatever the other computers' clocks say.
    for (auto it = pendingTimes_.begin(); it != pendingTimes_.end(); ++it)
        times.insert(it.key(), std::max(it.value(), shared.changedAt.value(it.key(), 0) + 1));
    QStringList changed;
    for (auto it = merged.begin(); it != merged.end(); ++it)
        if (!local_.contains(it.key()) || local_.value(it.key()) != it.value()) changed << it.key();
    for (auto it = local_.begin(); it != local_.end(); ++it)
        if (!merged.contains(it.key())) changed << it.key();
    local_ = merged;
    changedAt_ = times;
    return changed;
}

bool FolderCloudKeyValueStore::synchronize() {
    if (!QFileInfo(folder_).isDir()) return false;
    const FolderLock lock(folder_);
    if (lock.busy()) {
        // Nothing here will try again: the caller does, and nothing may change meanwhile.
        if (!retryLater()) return false;
        // What the others wrote is taken in all the same (their writes replace the file whole), so that
        // a caller told "in step" never pushes its stale values over theirs; only our writes wait.
        if (!QFileInfo::exists(filePath())) return false;
        auto shared = readShared();
        if (!shared) return false;
        const QStringList external = adoptShared(*shared);
        watch();
        if (!external.isEmpty())
            QMetaObject::invokeMethod(
                this, [this, external] { emit changedExternally(external, true); }, Qt::QueuedConnection);
        // Not in step while our changes wait (`waitsForAnotherWriter`).
        return !hasPending();
    }
    lockRetry_ = std::chrono::milliseconds(0);
    const bool hadPending = !pendingSets_.isEmpty() || !pendingRemoves_.isEmpty();
    // A missing file (an empty mount point, a sync service replacing it) says nothing about what
    // the other machines removed: nothing is adopted from it, and only our own writes recreate it.
    const bool fileExists = QFileInfo::exists(filePath());
    if (!fileExists && !hadPending) return false;
    QStringList folded;
    bool foldedChanges = false;
    auto shared =
        fileExists ? readShared(&folded, &foldedChanges) : std::optional<Version>(Version{local_, changedAt_});
    if (!shared) return false;
    const QStringList external = adoptShared(*shared);
    // Copies that add nothing to the file leave it as it is: a write would be reported by the watcher, and
    // a copy that could not be set aside would then be folded and written again without end.
    if (hadPending || foldedChanges) {
        if (auto error = tessaline::writeFileAtomically(filePath(), encodeVersion(local_, changedAt_))) {
            qCWarning(lcCloudStore) << "could not write the shared settings file:" << *error;
            return false;
        }
        pendingSets_.clear();
        pendingRemoves_.clear();
        pendingTimes_.clear();
    }
    for (const QString& copy : folded)
        if (!tessaline::setConflictCopyAside(copy))
            qCWarning(lcCloudStore) << "could not set a merged conflict copy aside:" << copy;
    watch();
    if (!external.isEmpty()) {
        // Announced later, as the other machines' changes would be, never inside this call.
        QMetaObject::invokeMethod(
            this, [this, external] { emit changedExternally(external, true); }, Qt::QueuedConnection);
    }
    return true;
}

bool FolderCloudKeyValueStore::retryLater() {
    // Without an event loop (a worker thread) the caller tries again itself.
    if (!thread()->eventDispatcher()) return false;
    if (retry_.isActive()) return true;
    // Backing off at random: two writers that met at the lock do not meet there again and again.
    lockRetry_ = std::clamp(lockRetry_ * 2, minimumLockRetry, maximumLockRetry);
    const auto wait = lockRetry_ / 2 + std::chrono::milliseconds(
                                           QRandomGenerator::global()->bounded(qint64(lockRetry_.count() / 2) + 1));
    if (lockRetry_ == minimumLockRetry)
        qCInfo(lcCloudStore) << "another writer holds the synced folder; trying again soon";
    retry_.start(wait);
    return true;
}

void FolderCloudKeyValueStore::reload() {
    watch();
    if (folder_.isEmpty() || !QFileInfo::exists(filePath())) return;
    // Conflict copies are folded into the file at once, which also tells of what they changed.
    if (!tessaline::conflictCopies(filePath()).isEmpty()) {
        synchronize();
        return;
    }
    auto shared = readShared();
    if (!shared) return;
    const QStringList external = adoptShared(*shared);
    if (!external.isEmpty()) emit changedExternally(external, true);
}

std::unique_ptr<CloudKeyValueStore> makeDefaultCloudKeyValueStore(QObject* parent) {
    auto store = std::make_unique<FolderCloudKeyValueStore>(tessaline::Paths::syncedFolder(), parent);
    const QString chosenKey = tessaline::SettingsKeys::rawValue(tessaline::SettingsKey::notesCloudContainer);
    QObject::connect(&tessaline::Preferences::standard(), &tessaline::Preferences::changed, store.get(),
                     [store = store.get(), chosenKey](const QString& key) {
                         if (key == chosenKey) store->setFolder(tessaline::Paths::syncedFolder());
                     });
    return store;
}

}  // namespace platform

#include "moc_FolderCloudKeyValueStore.cpp"
