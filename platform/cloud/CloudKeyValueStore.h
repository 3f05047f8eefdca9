#pragma once

#include <QByteArray>
#include <QJsonValue>
#include <QObject>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>
#include <memory>
#include <optional>

namespace platform {

// A key-value store shared by every machine of the user. Values are property-list-like
// variants: bool, number, string, byte array, list and map. Reads and writes touch only the
// local copy; `synchronize` exchanges it with the shared copy.
class CloudKeyValueStore : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual std::optional<QVariant> value(const QString& key) const = 0;
    virtual void setValue(const QString& key, const QVariant& value) = 0;
    virtual void remove(const QString& key) = 0;
    virtual QVariantMap dictionary() const = 0;
    // True when this copy and the shared one are in step: false when there is no shared store to talk to,
    // or while changes made here still wait to be written.
    virtual bool synchronize() = 0;
    // Changes made here wait for another writer to let go of the shared store, while what the others wrote
    // has been taken in: applying the shared values pushes nothing stale over theirs.
    virtual bool waitsForAnotherWriter() const { return false; }
    // False when no shared store is configured at all: nothing written here goes anywhere.
    virtual bool isConfigured() const { return true; }

signals:
    // Values arrived from another machine. `keysKnown` false: the changed keys are not known.
    void changedExternally(const QStringList& keys, bool keysKnown);
    // The store now goes through another folder, or through one at all (`isConfigured` may differ).
    void configurationChanged();
};

// No shared store configured: nothing is kept and `synchronize` answers false.
class NullCloudKeyValueStore final : public CloudKeyValueStore {
    Q_OBJECT
public:
    using CloudKeyValueStore::CloudKeyValueStore;
    std::optional<QVariant> value(const QString&) const override { return std::nullopt; }
    void setValue(const QString&, const QVariant&) override {}
    void remove(const QString&) override {}
    QVariantMap dictionary() const override { return {}; }
    bool synchronize() override { return false; }
    bool isConfigured() const override { return false; }
};

// The fixed byte encoding of a value in the shared file: JSON, with byte arrays and maps
// tagged so that they read back as what they were.
namespace CloudValueCoding {
QJsonValue encode(const QVariant& value);
QVariant decode(const QJsonValue& value);
// Compact JSON bytes of the encoded value.
QByteArray encodedBytes(const QVariant& value);
}  // namespace CloudValueCoding

// The store of this process: a file in the synced folder the user chose (`Paths::syncedFolder`: the
// settings, else "CloudSyncFolder" from the environment CORVELLA_CloudSyncFolder or bundle.conf). It
// follows the choice as it changes; while there is none it is not configured and keeps nothing shared.
std::unique_ptr<CloudKeyValueStore> makeDefaultCloudKeyValueStore(QObject* parent = nullptr);

}  // namespace platform
