#include "Corvella/diagnostics/InsightsStore.h"
#include "TessalineUtils/Preferences.h"
#include "TessalineUtils/SettingsKey.h"
#include "platform/cloud/FakeCloudKeyValueStore.h"

#include <QTimeZone>
#include <gtest/gtest.h>
#include <QTemporaryDir>

using namespace corvella;
using tessaline::SettingsKey;
namespace SettingsKeys = tessaline::SettingsKeys;

namespace {

class InsightsStoreTest : public ::testing::Test {
protected:
    InsightsStoreTest() { prefs.setValue(SettingsKeys::rawValue(SettingsKey::iCloudSyncEnabled), true); }
    InsightsStore& store() {
        if (!store_) {
            InsightsStore::Environment env;
            env.prefs = &prefs;
            // The synced store's rules: nothing goes out or comes in while sharing is off.
            auto on = [this] { return prefs.boolValue(SettingsKeys::rawValue(SettingsKey::iCloudSyncEnabled)); };
            env.sharing = InsightsSharing{[this, on](const QByteArray& data, const QString& key) {
                                              if (on()) cloud.setValue(key, data);
                                          },
                                          [this, on](const QString& prefix) {
                                              QStringList keys;
                                              if (on())
                                                  for (const QString& k : cloud.dictionary().keys())
                                                      if (k.startsWith(prefix)) keys << k;
                                              return keys;
                                          },
                                          [this](const QString& key) -> std::optional<QByteArray> {
                                              auto v = cloud.value(key);
                                              if (!v) return std::nullopt;
                                              return v->toByteArray();
                                          },
                                          &cloud};
            env.clock = &clock;
            env.zone = QTimeZone::utc();
            env.hostName = [] { return QStringLiteral("Studio"); };
            store_ = std::make_unique<InsightsStore>(env);
        }
        return *store_;
    }
    QTemporaryDir dir;
    tessaline::Preferences prefs{dir.filePath("prefs.conf")};
    platform::FakeCloudKeyValueStore cloud;
    tessaline::ManualClock clock{QDateTime(QDate(2026, 3, 1), QTime(10, 0), QTimeZone::utc())};
    std::unique_ptr<InsightsStore> store_;
};

}  // namespace

TEST_F(InsightsStoreTest, RecordingCountsWordsTimeAndSavings) {
    const QString id = store().deviceID();
    EXPECT_EQ(id.size(), 36);
    EXPECT_EQ(id, id.toUpper());
    EXPECT_FALSE(prefs.data(SettingsKeys::rawValue(SettingsKey::insightsLocalPayload))) << "nothing before a dictation";

    store().record(QStringLiteral("  ... !! "), clock.now(), 3);
    EXPECT_EQ(cloud.writes, 0);
    EXPECT_EQ(store().summary().allTime.sessions, 0);

    const QString thirty = QStringLiteral("word ").repeated(30);
    store().record(thirty, clock.now(), 10);
    EXPECT_EQ(store().payload().days.value("2026-03-01"), (DayCounters{30, 10, 35, 1}));
    store().record(QStringLiteral("word ").repeated(10), clock.now(), 20);
    EXPECT_EQ(store().payload().days.value("2026-03-01"), (DayCounters{40, 30, 30, 2}));
    EXPECT_EQ(store().summary().allTime.words, 40);
    EXPECT_EQ(store().payload().deviceName, "Studio");
    EXPECT_TRUE(cloud.value("insights.device." + id));

    // A new process reads the same identifier and payload back.
    store_.reset();
    EXPECT_EQ(store().deviceID(), id);
    EXPECT_EQ(store().summary().allTime.words, 40);
}

TEST_F(InsightsStoreTest, OtherDevicesJoinTheSummaryOnlyWhenTheyDecode) {
    store().record(QStringLiteral("one two three"), clock.now(), 1);
    DevicePayload phone{"Phone", DevicePayload::Platform::iPhone, {{"2026-03-01", {7, 1, 1, 1}}}, {}};
    int changes = 0;
    QObject::connect(&store(), &InsightsStore::summaryChanged, [&] { ++changes; });

    cloud.applyExternal({{"other.key", 1}});
    EXPECT_EQ(changes, 0) << "a synced setting is not ours";
    cloud.applyExternal({{"insights.device.PHONE", phone.toJson()}});
    EXPECT_EQ(store().summary().allTime.words, 10);
    EXPECT_EQ(store().summary().devices.size(), 2);

    // Our own cloud copy is never read back, and a payload with an unknown platform is left out.
    DevicePayload stale{"Studio", DevicePayload::Platform::mac, {{"2026-03-01", {1000, 1, 1, 1}}}, {}};
    cloud.applyExternal({{"insights.device." + store().deviceID(), stale.toJson()},
                         {"insights.device.TABLET", QByteArray(phone.toJson()).replace("iPhone", "tablet")}});
    EXPECT_EQ(store().summary().allTime.words, 10);

    cloud.applyExternal({{"insights.device.PHONE", QVariant()}}, false);
    EXPECT_EQ(store().summary().allTime.words, 3) << "unknown changed keys rebuild everything";

    prefs.setValue(SettingsKeys::rawValue(SettingsKey::iCloudSyncEnabled), false);
    cloud.applyExternal({{"insights.device.PHONE", phone.toJson()}});
    EXPECT_EQ(store().summary().devices.size(), 1);
    store().record(QStringLiteral("four"), clock.now(), 1);
    EXPECT_EQ(store().summary().allTime.words, 4) << "written locally with sharing off";
}
