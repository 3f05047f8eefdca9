#include "platform/cloud/FolderCloudKeyValueStore.h"

#include "TessalineUtils/BundleInfo.h"
#include "TessalineUtils/Logging.h"
#include "TessalineUtils/Paths.h"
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

QString FolderCloudKeyValueStore::filePath() const {
    return folder_ + u'/' + fileName();
}

void FolderCloudKeyValueStore::watch() {
    if (QFileInfo(folder_).isDir() && !watcher_.directories().contains(folder_)) watcher_.addPath(folder_);
    // A replaced file (atomic rename) drops out of the watcher; add it again each time.
    if (QFileInfo::exists(filePath()) && !watcher_.files().contains(filePath())) watcher_.addPath(filePath());
}

std::optional<QVariant> FolderCloudKeyValueStore::value(const QString& key) const {
    auto it = local_.constFind(key);
    if (it == local_.constEnd()) return std::nullopt;
    return *it;
}

void FolderCloudKeyValueStore::setValue(const QString& key, const QVariant& value) {
    local_.insert(key, value);
    pendingSets_.insert(key, value);
    pendingRemoves_.remove(key);
}

void FolderCloudKeyValueStore::remove(const QString& key) {
    local_.remove(key);
    pendingSets_.remove(key);
    pendingRemoves_.insert(key);
}

std::optional<QVariantMap> FolderCloudKeyValueStore::readShared() const {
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
    if (!QFileInfo::exists(filePath())) return;
    auto shared = readShared();
    if (!shared) return;
    const QStringList external = adoptShared(*shared);
    if (!external.isEmpty()) emit changedExternally(external, true);
}

std::unique_ptr<CloudKeyValueStore> makeDefaultCloudKeyValueStore(QObject* parent) {
    const auto folder = tessaline::BundleInfo::configuration(QStringLiteral("CloudSyncFolder"));
    if (!folder || folder->isEmpty()) return std::make_unique<NullCloudKeyValueStore>(parent);
    return std::make_unique<FolderCloudKeyValueStore>(QDir::cleanPath(*folder), parent);
}

}  // namespace platform

#include "moc_FolderCloudKeyValueStore.cpp"
