#include "Corvella/diagnostics/InsightsStore.h"

#include "Corvella/notes/NoteWords.h"
#include "TessalineUtils/Preferences.h"
#include "TessalineUtils/SettingsKey.h"
#include "platform/cloud/CloudKeyValueStore.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QSysInfo>
#include <QUuid>

namespace corvella {

using tessaline::SettingsKey;
namespace SettingsKeys = tessaline::SettingsKeys;

InsightsStore::InsightsStore(Environment environment, QObject* parent) : QObject(parent), env_(std::move(environment)) {
    if (!env_.prefs) env_.prefs = &tessaline::Preferences::standard();
    if (!env_.clock) env_.clock = &tessaline::Clock::system();
    if (!env_.hostName) env_.hostName = &InsightsStore::defaultHostName;
    deviceID_ = loadDeviceID();
    payload_ = loadLocalPayload();
    summary_ = InsightsSummary::build(allDevicePayloads(), env_.clock->now(), env_.zone);
    if (env_.sharing && env_.sharing->cloud)
        connect(env_.sharing->cloud, &platform::CloudKeyValueStore::changedExternally, this,
                &InsightsStore::cloudDidChange);
}

QString InsightsStore::defaultHostName() {
    QDBusConnection bus = QDBusConnection::systemBus();
    if (bus.isConnected()) {
        // Asked on the interface thread (the first dictation's end makes the store), so with a short bound of
        // its own: an interface object would first ask the bus to describe the service, waiting 25 s for a
        // bus that hangs. The computer's own name does without it.
        QDBusMessage get = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.hostname1"), QStringLiteral("/org/freedesktop/hostname1"),
            QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
        get << QStringLiteral("org.freedesktop.hostname1") << QStringLiteral("PrettyHostname");
        const QDBusMessage reply = bus.call(get, QDBus::Block, 300);
        if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()) {
            const QString pretty = reply.arguments().first().value<QDBusVariant>().variant().toString().trimmed();
            if (!pretty.isEmpty()) return pretty;
        }
    }
    const QString host = QSysInfo::machineHostName().trimmed();
    return host.isEmpty() ? QStringLiteral("Computer") : host;
}

QString InsightsStore::loadDeviceID() {
    const QString key = SettingsKeys::rawValue(SettingsKey::insightsDeviceID);
    if (auto stored = env_.prefs->string(key); stored && !stored->isEmpty()) return *stored;
    const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    env_.prefs->setValue(key, id);
    return id;
}

DevicePayload InsightsStore::loadLocalPayload() {
    if (auto data = env_.prefs->data(SettingsKeys::rawValue(SettingsKey::insightsLocalPayload)))
        if (auto payload = DevicePayload::fromJson(*data)) return *payload;
    DevicePayload fresh;
    fresh.deviceName = env_.hostName();
    fresh.platform = DevicePayload::Platform::mac;
    return fresh;
}

void InsightsStore::record(const QString& text, const QDateTime& date, double spokenSeconds) {
    const qsizetype words = countWords(text);
    if (words < 1) return;
    payload_.retireDays(date, env_.zone);
    DayCounters& day = payload_.days[dayKey(date, env_.zone)];
    day.words += words;
    day.spokenSeconds += spokenSeconds;
    day.savedSeconds += double(words) / 40.0 * 60.0 - spokenSeconds;
    day.sessions += 1;
    emit payloadChanged();
    persist();
    setSummary(InsightsSummary::build(allDevicePayloads(), env_.clock->now(), env_.zone));
}

void InsightsStore::persist() {
    const QByteArray data = payload_.toJson();
    if (data.isEmpty()) return;
    env_.prefs->setValue(SettingsKeys::rawValue(SettingsKey::insightsLocalPayload), data);
    if (env_.sharing) {
        env_.sharing->setData(data, QLatin1String(kCloudPrefix) + deviceID_);
        if (env_.sharing->cloud) env_.sharing->cloud->synchronize();
    }
}

QMap<QString, DevicePayload> InsightsStore::allDevicePayloads() const {
    QMap<QString, DevicePayload> all{{deviceID_, payload_}};
    if (!env_.sharing) return all;
    const QString prefix = QLatin1String(kCloudPrefix);
    for (const QString& key : env_.sharing->keys(prefix)) {
        const QString id = key.mid(prefix.size());
        // This device's own cloud copy is never read back: the one in memory is newer.
        if (id == deviceID_) continue;
        if (!env_.prefs->boolValue(SettingsKeys::rawValue(SettingsKey::iCloudSyncEnabled))) continue;
        const auto data = env_.sharing->data(key);
        if (!data) continue;
        if (auto payload = DevicePayload::fromJson(*data)) all.insert(id, *payload);
    }
    return all;
}

void InsightsStore::cloudDidChange(const QStringList& keys, bool keysKnown) {
    if (keysKnown && std::none_of(keys.begin(), keys.end(),
                                  [](const QString& k) { return k.startsWith(QLatin1String(kCloudPrefix)); }))
        return;
    refreshSummary();
}

void InsightsStore::refreshSummary() {
    setSummary(InsightsSummary::build(allDevicePayloads(), env_.clock->now(), env_.zone));
}

void InsightsStore::setSummary(InsightsSummary s) {
    if (s == summary_) return;
    summary_ = std::move(s);
    emit summaryChanged();
}

}  // namespace corvella

#include "moc_InsightsStore.cpp"
