#pragma once

#include "platform/cloud/CloudKeyValueStore.h"

#include <QFileSystemWatcher>
#include <QSet>

namespace platform {

// The shared store as one JSON file in a folder that a file-sync service keeps the same on
// every machine. Local writes are merged into the file at `synchronize`; edits of the file by
// another machine are noticed through the file watcher.
class FolderCloudKeyValueStore final : public CloudKeyValueStore {
    Q_OBJECT
public:
    explicit FolderCloudKeyValueStore(QString folder, QObject* parent = nullptr);

    static QString fileName() { return QStringLiteral("com.corvella.app.kvstore.json"); }
    QString filePath() const;

    std::optional<QVariant> value(const QString& key) const override;
    void setValue(const QString& key, const QVariant& value) override;
    void remove(const QString& key) override;
    QVariantMap dictionary() const override { return local_; }
    bool synchronize() override;
    bool isConfigured() const override { return !folder_.isEmpty(); }
    // Goes through `folder` from now on (empty: none), taking in what its file holds.
    void setFolder(const QString& folder);

    // Re-reads the shared file and announces what other machines changed.
    void reload();

private:
    std::optional<QVariantMap> readShared() const;
    QStringList adoptShared(const QVariantMap& shared);
    void watch();

    QString folder_;
    QVariantMap local_;
    QVariantMap pendingSets_;
    QSet<QString> pendingRemoves_;
    QFileSystemWatcher watcher_;
};

}  // namespace platform
