#pragma once

#include "Corvella/diagnostics/InsightsSummary.h"
#include "TessalineUtils/Clock.h"

#include <QObject>
#include <QTimeZone>
#include <functional>
#include <optional>

namespace tessaline {
class Preferences;
}
namespace platform {
class CloudKeyValueStore;
}

namespace corvella {

class SyncedDefaults;

// How the counters reach the other devices: the synced store's data operations (which do nothing
// while sharing is off) and the store itself for its change notifications.
struct InsightsSharing {
    std::function<void(const QByteArray& data, const QString& key)> setData;
    std::function<QStringList(const QString& prefix)> keys;
    std::function<std::optional<QByteArray>(const QString& key)> data;
    platform::CloudKeyValueStore* cloud = nullptr;
    static InsightsSharing over(SyncedDefaults& synced);
};

// This device's dictation counters per day, kept locally and shared through the synced store, and
// the summary over every device that shares them. Main thread.
class InsightsStore : public QObject {
    Q_OBJECT
public:
    struct Environment {
        tessaline::Preferences* prefs = nullptr;
        std::optional<InsightsSharing> sharing;
        tessaline::Clock* clock = nullptr;
        QTimeZone zone = QTimeZone::systemTimeZone();
        // The computer's name for a new payload.
        std::function<QString()> hostName;
    };
    static constexpr auto kCloudPrefix = "insights.device.";

    explicit InsightsStore(Environment environment, QObject* parent = nullptr);
    static InsightsStore& shared();

    // One delivered dictation; a text without words counts nothing.
    void record(const QString& text, const QDateTime& date, double spokenSeconds);

    const InsightsSummary& summary() const { return summary_; }
    const DevicePayload& payload() const { return payload_; }
    const QString& deviceID() const { return deviceID_; }

    QMap<QString, DevicePayload> allDevicePayloads() const;
    // `keysKnown` false: the changed keys could not be read, so everything is rebuilt.
    void cloudDidChange(const QStringList& keys, bool keysKnown);
    void refreshSummary();

    // The computer's pretty name from hostnamed, else its host name, else "Computer".
    static QString defaultHostName();

signals:
    void summaryChanged();
    void payloadChanged();

private:
    QString loadDeviceID();
    DevicePayload loadLocalPayload();
    void persist();
    void setSummary(InsightsSummary s);

    Environment env_;
    InsightsSummary summary_;
    DevicePayload payload_;
    QString deviceID_;
};

}  // namespace corvella
