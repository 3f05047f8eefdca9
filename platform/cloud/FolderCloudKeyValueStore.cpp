#include "platform/cloud/FolderCloudKeyValueStore.h"

#include "TessalineUtils/BundleInfo.h"
#include "TessalineUtils/Logging.h"
#include "TessalineUtils/Paths.h"
#include "TessalineUtils/Preferences.h"
#include "TessalineUtils/SettingsKey.h"
#include "TessalineUtils/SafeFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

Q_LOGGING_CATEGORY(lcCloudStore, "com.corvella.CloudKeyValueStore")

namespace platform {

FolderCloudKeyValueStore::FolderCloudKeyValueStore(QString folder, QObject* parent)
    : CloudKeyValueStore(parent), folder_(std::move(folder)) {
    if (auto shared = readShared()) local_ = *shared;
    connect(&watcher_, &QFileSystemWatcher::fileChanged, this, [this] { reload(); });
    connect(&watcher_, &QFileSystemWatcher::directoryChanged, this, [this] { reload(); });
    watch();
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
    if (folder_.isEmpty()) return;
    local_.insert(key, value);
    pendingSets_.insert(key, value);
    pendingRemoves_.remove(key);
}

void FolderCloudKeyValueStore::remove(const QString& key) {
    if (folder_.isEmpty()) return;
    local_.remove(key);
    pendingSets_.remove(key);
    pendingRemoves_.insert(key);
}

std::optional<QVariantMap> FolderCloudKeyValueStore::readShared() const {
    if (folder_.isEmpty()) return QVariantMap();
    const auto data = tessaline::readRecordFile(filePath());
    if (!data) {
        if (data.error().kind == tessaline::FileReadError::Kind::missing) return QVariantMap();
        qCWarning(lcCloudStore) << "shared settings file is unreadable:" << data.error().message;
        return std::nullopt;
    }
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(*data, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) {
        // A half-synced or damaged file: keep what we have rather than read it as empty.
        qCWarning(lcCloudStore) << "shared settings file is unreadable:" << error.errorString();
        return std::nullopt;
    }
    QVariantMap map;
    const QJsonObject object = doc.object();
    for (auto it = object.begin(); it != object.end(); ++it) map.insert(it.key(), CloudValueCoding::decode(it.value()));
    return map;
}

QStringList FolderCloudKeyValueStore::adoptShared(const QVariantMap& shared) {
    QVariantMap merged = shared;
    for (auto it = pendingSets_.begin(); it != pendingSets_.end(); ++it) merged.insert(it.key(), it.value());
    for (const auto& key : pendingRemoves_) merged.remove(key);
    QStringList changed;
    for (auto it = merged.begin(); it != merged.end(); ++it)
        if (!local_.contains(it.key()) || local_.value(it.key()) != it.value()) changed << it.key();
    for (auto it = local_.begin(); it != local_.end(); ++it)
        if (!merged.contains(it.key())) changed << it.key();
    local_ = merged;
    return changed;
}

bool FolderCloudKeyValueStore::synchronize() {
    if (!QFileInfo(folder_).isDir()) return false;
    const bool hadPending = !pendingSets_.isEmpty() || !pendingRemoves_.isEmpty();
    // A missing file (an empty mount point, a sync service replacing it) says nothing about what
    // the other machines removed: nothing is adopted from it, and only our own writes recreate it.
    const bool fileExists = QFileInfo::exists(filePath());
    if (!fileExists && !hadPending) return false;
    auto shared = fileExists ? readShared() : std::optional<QVariantMap>(local_);
    if (!shared) return false;
    const QStringList external = adoptShared(*shared);
    if (hadPending) {
        QJsonObject object;
        for (auto it = local_.begin(); it != local_.end(); ++it)
            object.insert(it.key(), CloudValueCoding::encode(it.value()));
        if (auto error =
                tessaline::writeFileAtomically(filePath(), QJsonDocument(object).toJson(QJsonDocument::Compact))) {
            qCWarning(lcCloudStore) << "could not write the shared settings file:" << *error;
            return false;
        }
        pendingSets_.clear();
        pendingRemoves_.clear();
    }
    watch();
    if (!external.isEmpty()) {
        // Announced later, as the other machines' changes would be, never inside this call.
        QMetaObject::invokeMethod(
            this, [this, external] { emit changedExternally(external, true); }, Qt::QueuedConnection);
    }
    return true;
}

void FolderCloudKeyValueStore::reload() {
    watch();
    if (folder_.isEmpty() || !QFileInfo::exists(filePath())) return;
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
