#include "platform/cloud/FolderCloudKeyValueStore.h"
#include "TessalineUtils/Preferences.h"
#include "TessalineUtils/SettingsKey.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

using platform::FolderCloudKeyValueStore;

TEST(FolderCloudKeyValueStore, TwoMachinesMergeTheirWritesAndHearEachOther) {
    QTemporaryDir shared;
    FolderCloudKeyValueStore a(shared.path());
    FolderCloudKeyValueStore b(shared.path());
    QSignalSpy heardByB(&b, &platform::CloudKeyValueStore::changedExternally);

    a.setValue("flag", true);
    a.setValue("blob", QByteArray("\x00\x01{", 3));
    a.setValue("list", QVariantList{"en", "de"});
    ASSERT_TRUE(a.synchronize());
    b.setValue("text", QStringLiteral("light"));
    ASSERT_TRUE(b.synchronize());  // merges over a's file instead of replacing it

    ASSERT_TRUE(testsupport::spinUntil([&] { return !heardByB.isEmpty(); }));
    EXPECT_EQ(b.value("flag"), QVariant(true));
    EXPECT_EQ(b.value("blob"), QVariant(QByteArray("\x00\x01{", 3))) << "bytes stay bytes, not text";
    EXPECT_EQ(b.value("list"), QVariant(QVariantList{"en", "de"}));

    a.reload();
    EXPECT_EQ(a.value("text"), QVariant(QStringLiteral("light")));
    a.remove("flag");
    ASSERT_TRUE(a.synchronize());
    b.reload();
    EXPECT_FALSE(b.value("flag").has_value());
}

TEST(FolderCloudKeyValueStore, MissingFolderIsUnavailableAndADamagedFileIsNotReadAsEmpty) {
    QTemporaryDir dir;
    FolderCloudKeyValueStore missing(dir.path() + "/not-there");
    missing.setValue("k", 1);
    EXPECT_FALSE(missing.synchronize());

    FolderCloudKeyValueStore store(dir.path());
    store.setValue("k", 1);
    ASSERT_TRUE(store.synchronize());
    QFile file(store.filePath());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write("{\"k\": ");  // half-synced
    file.close();
    store.reload();
    EXPECT_TRUE(store.value("k").has_value());
    EXPECT_FALSE(store.synchronize()) << "never overwrite a file that could not be read";
}

TEST(NullCloudKeyValueStore, IsNotAvailable) {
    testsupport::IsolatedHome home;
    qunsetenv("CORVELLA_CloudSyncFolder");
    auto store = platform::makeDefaultCloudKeyValueStore();
    store->setValue("k", 1);
    EXPECT_FALSE(store->synchronize());
    EXPECT_FALSE(store->value("k").has_value());
}

TEST(FolderCloudKeyValueStore, TheDefaultStoreFollowsTheChosenFolder) {
    testsupport::IsolatedHome home;
    qunsetenv("CORVELLA_CloudSyncFolder");
    tessaline::Preferences prefs(home.path() + "/prefs.ini");
    tessaline::Preferences::setStandardForTesting(&prefs);
    auto store = platform::makeDefaultCloudKeyValueStore();
    EXPECT_FALSE(store->isConfigured());

    // Another computer already shares a value through the folder chosen now.
    const QString folder = home.path() + "/Nextcloud";
    QDir().mkpath(folder);
    {
        FolderCloudKeyValueStore other(folder);
        other.setValue("k", 7);
        ASSERT_TRUE(other.synchronize());
    }
    int reconfigured = 0;
    QStringList arrived;
    QObject::connect(store.get(), &platform::CloudKeyValueStore::configurationChanged, [&] { ++reconfigured; });
    QObject::connect(store.get(), &platform::CloudKeyValueStore::changedExternally,
                     [&](const QStringList& keys, bool) { arrived << keys; });
    prefs.setValue(tessaline::SettingsKeys::rawValue(tessaline::SettingsKey::notesCloudContainer), folder);
    EXPECT_TRUE(store->isConfigured());
    EXPECT_EQ(reconfigured, 1);
    EXPECT_EQ(arrived, QStringList{"k"});
    EXPECT_EQ(store->value("k"), QVariant(7));
    store->setValue("mine", 1);
    EXPECT_TRUE(store->synchronize());
    EXPECT_TRUE(FolderCloudKeyValueStore(folder).value("mine").has_value());
    tessaline::Preferences::setStandardForTesting(nullptr);
}
