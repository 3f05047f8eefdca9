#include "TessalineUtils/Preferences.h"
#include "TessalineUtils/SettingsKey.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace tessaline;

TEST(SettingsKey, RawTextsMatchExactly) {
    EXPECT_EQ(SettingsKeys::all().size(), 81u);
    EXPECT_EQ(SettingsKeys::fromRaw("icloud_sync_enabled"), SettingsKey::iCloudSyncEnabled);
    EXPECT_FALSE(SettingsKeys::fromRaw("ICLOUD_SYNC_ENABLED"));
    EXPECT_FALSE(SettingsKeys::fromRaw("icloud_sync_enabled "));
    for (const auto& info : SettingsKeys::all()) EXPECT_EQ(SettingsKeys::fromRaw(info.rawValue), info.key);
    int mirrored = 0;
    for (const auto& info : SettingsKeys::all()) mirrored += info.mirrored;
    EXPECT_EQ(mirrored, 26);
}

TEST(SettingsKey, RegisteredDefaultsAndAccessors) {
    QTemporaryDir dir;
    Preferences prefs(dir.path() + "/p.conf");
    SettingsKeys::registerDefaults(prefs);
    const auto sync = SettingsKeys::rawValue(SettingsKey::iCloudSyncEnabled);
    EXPECT_TRUE(SettingsKeys::readBool(false, SettingsKey::iCloudSyncEnabled, prefs));
    prefs.setValue(sync, false);
    EXPECT_FALSE(SettingsKeys::readBool(true, SettingsKey::iCloudSyncEnabled, prefs));
    prefs.remove(sync);
    EXPECT_TRUE(prefs.boolValue(sync));
    EXPECT_TRUE(SettingsKeys::readBool(true, SettingsKey::notesArchiveTaskOnly, prefs));
    EXPECT_FALSE(SettingsKeys::readBool(false, SettingsKey::notesDeleteOldArchived, prefs));

    SettingsKeys::writeString(QStringLiteral("1.2"), SettingsKey::lastLaunchedBuild, prefs);
    EXPECT_EQ(prefs.string("last_launched_build"), QStringLiteral("1.2"));
    EXPECT_FALSE(SettingsKeys::readDate(SettingsKey::lastLaunchedBuild, prefs));
    SettingsKeys::writeString(std::nullopt, SettingsKey::lastLaunchedBuild, prefs);
    EXPECT_FALSE(prefs.contains("last_launched_build"));
}
