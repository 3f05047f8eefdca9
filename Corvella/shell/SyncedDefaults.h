#pragma once

#include "TessalineUtils/Clock.h"
#include "TessalineUtils/SettingsKey.h"
#include "platform/cloud/CloudKeyValueStore.h"

#include <QObject>
#include <QSet>
#include <array>
#include <optional>

namespace tessaline {
class Preferences;
}

namespace corvella {

// Keeps the mirrored preferences the same on every machine of the user through the shared
// key-value store. Local changes are pushed 0.4 s after the last one; changes from other
// machines are written into the local preferences and never echoed back.
class SyncedDefaults : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 kCeilingBytes = 65'536;
    static constexpr std::chrono::milliseconds kPushDelay{400};
    static const std::array<tessaline::SettingsKey, 26> syncedKeys;
    static QString externalWritesKey() { return QStringLiteral("synced_defaults_external_writes"); }
    // Which synced keys this machine has seen in the shared store (kept locally, never mirrored).
    static QString knownCloudKeysKey() { return QStringLiteral("synced_defaults_known_cloud_keys"); }

    SyncedDefaults(tessaline::Preferences& defaults, platform::CloudKeyValueStore& cloud,
                   tessaline::Clock& clock = tessaline::Clock::system(), QObject* parent = nullptr);

    static SyncedDefaults& shared();

    void start();
    bool isStarted() const { return started_; }

    void setData(const QByteArray& data, const QString& key);
    QStringList keys(const QString& prefix) const;
    std::optional<QByteArray> data(const QString& key) const;
    // The shared store itself, for owners of their own keys that watch its changes.
    platform::CloudKeyValueStore& cloud() const { return cloud_; }

    void reconcile();
    // Returns the number of keys written or removed.
    int applyRemote(const std::optional<QStringList>& changedKeys);
    void defaultsDidChange();
    void schedulePush();
    void pushAll();
    bool hasPendingPush() const { return pushTask_ && pushTask_->isActive(); }

    static qint64 encodedSize(const QVariant& value);
    static bool valuesEqual(const std::optional<QVariant>& a, const std::optional<QVariant>& b);

private:
    bool isEnabled() const;
    QSet<QString> knownCloudKeys() const;
    void setKnownCloudKeys(const QSet<QString>& keys);

    tessaline::Preferences& defaults_;
    platform::CloudKeyValueStore& cloud_;
    tessaline::Clock& clock_;
    bool started_ = false;
    std::optional<tessaline::TimerHandle> pushTask_;
    bool lastKnownEnablement_ = false;
    bool isApplyingRemote_ = false;
};

}  // namespace corvella
