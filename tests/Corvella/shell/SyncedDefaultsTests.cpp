#include "Corvella/shell/SyncedDefaults.h"
#include "TessalineUtils/Preferences.h"
#include "platform/cloud/FakeCloudKeyValueStore.h"
#include "platform/cloud/FolderCloudKeyValueStore.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <QFile>
#include <QTemporaryDir>

using corvella::SyncedDefaults;
using namespace std::chrono_literals;

namespace {

const QString kFiller = QStringLiteral("voice_remove_filler_words");
const QString kCustom = QStringLiteral("voice_custom_dictionary");
const QString kLearned = QStringLiteral("voice_learned_dictionary");
const QString kEnabled = QStringLiteral("icloud_sync_enabled");

class SyncedDefaultsTest : public ::testing::Test {
protected:
    SyncedDefaultsTest() : prefs(dir.path() + "/prefs.conf") { tessaline::SettingsKeys::registerDefaults(prefs); }
    std::unique_ptr<SyncedDefaults> make() { return std::make_unique<SyncedDefaults>(prefs, cloud, clock); }

    QTemporaryDir dir;
    tessaline::Preferences prefs;
    platform::FakeCloudKeyValueStore cloud;
    tessaline::ManualClock clock;
};

TEST_F(SyncedDefaultsTest, StartTwiceReconcilesOnceAndOwnBookkeepingStaysLocal) {
    auto synced = make();
    synced->start();
    synced->start();
    EXPECT_EQ(cloud.synchronizeCalls, 2);  // one reconcile: the pull's synchronize and the push's
    // Registered defaults count as local values and are pushed; the bookkeeping key is not mirrored.
    EXPECT_EQ(cloud.value("voice_normalize_punctuation"), QVariant(true));
    EXPECT_FALSE(cloud.value(SyncedDefaults::knownCloudKeysKey()).has_value());
    EXPECT_FALSE(cloud.value(kEnabled).has_value());
}

TEST_F(SyncedDefaultsTest, BurstOfChangesGivesOnePushAfterTheQuietPeriod) {
    auto synced = make();
    synced->start();
    const int syncsAfterStart = cloud.synchronizeCalls;
    for (int i = 0; i < 10; ++i) {
        if (i > 0) clock.advance(30ms);
        prefs.setValue(kFiller, i % 2 == 0);
    }
    EXPECT_FALSE(cloud.value(kFiller).has_value()) << "nothing pushed while changes keep coming";
    clock.advance(399ms);
    EXPECT_FALSE(cloud.value(kFiller).has_value());
    clock.advance(1ms);
    EXPECT_EQ(cloud.value(kFiller), QVariant(false));
    EXPECT_EQ(cloud.synchronizeCalls, syncsAfterStart + 1);
    EXPECT_FALSE(synced->hasPendingPush());
}

TEST_F(SyncedDefaultsTest, RemoteChangeIsAppliedAndNotEchoed) {
    auto synced = make();
    synced->start();
    const int writesBefore = cloud.writes;
    cloud.applyExternal({{kFiller, true}});
    EXPECT_TRUE(prefs.boolValue(kFiller));
    clock.advance(1s);
    EXPECT_EQ(cloud.writes, writesBefore) << "nothing echoed back";
    EXPECT_FALSE(synced->hasPendingPush());

    // Keys outside the mirrored list, or unannounced lists, behave as the notification says.
    EXPECT_EQ(synced->applyRemote(QStringList{"insights.device.abc", "library_route"}), 0);
    cloud.values.insert(kCustom, QByteArray("[\"x\"]"));
    EXPECT_EQ(synced->applyRemote(std::nullopt), 1);
    EXPECT_EQ(prefs.data(kCustom), QByteArray("[\"x\"]"));
}

TEST_F(SyncedDefaultsTest, PerKeyCeilingRefusesOnlyTheOversizedValue) {
    auto synced = make();
    synced->start();
    prefs.setValue(kLearned, QByteArray(65'537, 'a'));
    prefs.setValue(kCustom, QByteArray(65'536, 'b'));
    clock.advance(400ms);
    EXPECT_FALSE(cloud.value(kLearned).has_value());
    ASSERT_TRUE(cloud.value(kCustom).has_value());
    EXPECT_EQ(cloud.value(kCustom)->toByteArray().size(), 65'536);

    // Texts count their UTF-8 bytes: 32,768 two-byte letters are exactly at the ceiling.
    EXPECT_EQ(SyncedDefaults::encodedSize(QString(32'768, QChar(0x00e9))), 65'536);
    synced->setData(QByteArray(65'537, 'c'), "insights.device.me");
    EXPECT_FALSE(cloud.value("insights.device.me").has_value());
}

TEST_F(SyncedDefaultsTest, FirstPullAgainstAnEmptyStoreKeepsLocalValuesAndLaterRemovalsFollow) {
    prefs.setValue(kCustom, QByteArray("[\"mine\"]"));
    auto synced = make();
    synced->start();
    EXPECT_EQ(prefs.data(kCustom), QByteArray("[\"mine\"]")) << "an empty store must not wipe local values";
    EXPECT_EQ(cloud.value(kCustom), QVariant(QByteArray("[\"mine\"]")));

    // Another machine removes it: now this machine follows.
    cloud.applyExternal({{kCustom, QVariant()}});
    EXPECT_FALSE(prefs.storedObject(kCustom).has_value());
}

TEST_F(SyncedDefaultsTest, SwitchingOnHonoursExternalWritesThenClearsThem) {
    prefs.setValue(kEnabled, false);
    prefs.setValue(kFiller, true);
    prefs.setValue(kCustom, QByteArray("local"));
    prefs.setValue(SyncedDefaults::externalWritesKey(), QStringList{kCustom});
    cloud.values = {{kFiller, false}, {kCustom, QByteArray("cloud")}};
    auto synced = make();
    synced->start();
    EXPECT_EQ(synced->keys("insights.device."), QStringList());
    EXPECT_FALSE(synced->data(kCustom).has_value());

    prefs.setValue(kEnabled, true);
    EXPECT_FALSE(prefs.boolValue(kFiller)) << "the other machines win";
    EXPECT_EQ(prefs.data(kCustom), QByteArray("local")) << "an outside write is never overwritten";
    EXPECT_EQ(cloud.value(kCustom), QVariant(QByteArray("local")));
    EXPECT_FALSE(prefs.storedObject(SyncedDefaults::externalWritesKey()).has_value());
}

TEST_F(SyncedDefaultsTest, MirroringOffLeavesTheStoreAlone) {
    prefs.setValue(kEnabled, false);
    cloud.values = {{"insights.device.other", QByteArray("{}")}};
    auto synced = make();
    synced->start();
    const int writes = cloud.writes;
    prefs.setValue(kFiller, true);
    clock.advance(1s);
    EXPECT_EQ(cloud.writes, writes);
    EXPECT_TRUE(synced->keys("insights.device.").isEmpty());
    EXPECT_FALSE(synced->data("insights.device.other").has_value());
    cloud.applyExternal({{kFiller, false}});
    EXPECT_TRUE(prefs.boolValue(kFiller));
}

TEST_F(SyncedDefaultsTest, WithoutAConfiguredStoreNothingIsPushed) {
    platform::NullCloudKeyValueStore none;
    SyncedDefaults synced(prefs, none, clock);
    synced.start();
    prefs.setValue(kFiller, true);
    clock.advance(1s);
    EXPECT_TRUE(prefs.stringList(SyncedDefaults::knownCloudKeysKey()).isEmpty());
    EXPECT_TRUE(synced.keys("").isEmpty());
}

TEST(SyncedDefaultsFolderStore, ASharedFileThatIsGoneRemovesNoLocalSetting) {
    // The synced folder can be an empty mount point, or the sync service can drop the file
    // while it replaces it: neither means the other machines removed every setting.
    QTemporaryDir home;
    QTemporaryDir shared;
    tessaline::ManualClock clock;
    tessaline::Preferences prefs(home.path() + "/prefs.conf");
    tessaline::SettingsKeys::registerDefaults(prefs);
    prefs.setValue(kCustom, QByteArray("[\"mine\"]"));
    {
        platform::FolderCloudKeyValueStore cloud(shared.path());
        SyncedDefaults synced(prefs, cloud, clock);
        synced.start();
        ASSERT_TRUE(QFile::exists(cloud.filePath()));
        ASSERT_TRUE(prefs.stringList(SyncedDefaults::knownCloudKeysKey()).contains(kCustom));

        // Live: the watcher sees the file vanish.
        ASSERT_TRUE(QFile::remove(cloud.filePath()));
        cloud.reload();
        QCoreApplication::processEvents();
        EXPECT_EQ(prefs.data(kCustom), QByteArray("[\"mine\"]"));
    }
    // Next launch, file still missing.
    platform::FolderCloudKeyValueStore cloud(shared.path());
    SyncedDefaults synced(prefs, cloud, clock);
    synced.start();
    QCoreApplication::processEvents();
    EXPECT_EQ(prefs.data(kCustom), QByteArray("[\"mine\"]"));
}

TEST(SyncedDefaultsValues, FlagsReadBackAsTextEqualTheirFlags) {
    EXPECT_TRUE(SyncedDefaults::valuesEqual(QVariant(QStringLiteral("true")), QVariant(true)));
    EXPECT_TRUE(SyncedDefaults::valuesEqual(std::nullopt, std::nullopt));
    EXPECT_FALSE(SyncedDefaults::valuesEqual(QVariant(false), std::nullopt));
    EXPECT_FALSE(SyncedDefaults::valuesEqual(QVariant(QByteArray("true")), QVariant(true)));
}

}  // namespace
