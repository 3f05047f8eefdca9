#include "platform/cloud/FolderCloudKeyValueStore.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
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
