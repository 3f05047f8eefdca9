#include "Corvella/diagnostics/InsightsStore.h"
#include "Corvella/shell/SyncedDefaults.h"
#include "TessalineUtils/Preferences.h"
#include "TessalineUtils/SettingsKey.h"
#include "platform/cloud/FolderCloudKeyValueStore.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <QTemporaryDir>
#include <QTimeZone>

using namespace corvella;

namespace {

// One computer: its own preferences and its own view of the shared folder.
struct InsightsDevice {
    InsightsDevice(const QString& root, const QString& name, const QString& shared)
        : prefs(root + "/" + name + ".conf"), cloud(shared) {
        prefs.setValue(tessaline::SettingsKeys::rawValue(tessaline::SettingsKey::iCloudSyncEnabled), true);
        InsightsStore::Environment env;
        env.prefs = &prefs;
        env.sharing = InsightsSharing::over(synced);
        env.zone = QTimeZone::utc();
        env.hostName = [name] { return name; };
        store = std::make_unique<InsightsStore>(env);
    }
    tessaline::Preferences prefs;
    platform::FolderCloudKeyValueStore cloud;
    SyncedDefaults synced{prefs, cloud};
    std::unique_ptr<InsightsStore> store;
};

}  // namespace

TEST(InsightsE2E, TwoDevicesSharingOneSyncedFolderSumTheirInsights) {
    QTemporaryDir dir;
    const QString shared = dir.filePath("Synced");
    QDir().mkpath(shared);
    InsightsDevice desk(dir.path(), "Desk", shared);
    InsightsDevice laptop(dir.path(), "Laptop", shared);

    desk.store->record(QStringLiteral("one two three four five"), QDateTime::currentDateTimeUtc(), 2);
    laptop.store->record(QStringLiteral("six seven"), QDateTime::currentDateTimeUtc(), 1);
    desk.cloud.reload();
    laptop.cloud.reload();

    ASSERT_TRUE(testsupport::spinUntil([&] { return desk.store->summary().allTime.words == 7; }))
        << desk.store->summary().allTime.words;
    ASSERT_TRUE(testsupport::spinUntil([&] { return laptop.store->summary().allTime.words == 7; }))
        << laptop.store->summary().allTime.words;
    EXPECT_EQ(desk.store->summary().allTime.sessions, 2);
    ASSERT_EQ(desk.store->summary().devices.size(), 2);
    EXPECT_EQ(desk.store->summary().devices[0].name, "Desk");
    EXPECT_EQ(desk.store->summary().devices[1].name, "Laptop");
    EXPECT_EQ(desk.store->summary().recentDays.last().counters.words, 7);
    EXPECT_EQ(desk.store->summary().streak, 1) << "one day, counted once";
}
