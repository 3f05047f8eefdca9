#include "Corvella/shell/CorvellaModelDownloads.h"

#include "TessalineUtils/Preferences.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <QTemporaryDir>

using namespace corvella;
using tessaline::Preferences;

namespace {

class ModelInstallStoreTest : public ::testing::Test {
protected:
    void SetUp() override { Preferences::setStandardForTesting(&prefs); }
    void TearDown() override { Preferences::setStandardForTesting(nullptr); }
    QTemporaryDir dir;
    Preferences prefs{dir.filePath("prefs.ini")};
    CorvellaModelDownloads::Store store;
};

}  // namespace

TEST_F(ModelInstallStoreTest, ReadsAndWritesTheThreeKeys) {
    EXPECT_EQ(store.installedVersion(), std::nullopt);
    EXPECT_FALSE(store.downloadInProgress());
    EXPECT_EQ(store.lastUpdateCheck(), std::nullopt);

    store.setInstalledVersion(QStringLiteral("4.0"));
    store.setDownloadInProgress(true);
    const QDateTime when(QDate(2026, 5, 1), QTime(8, 0), Qt::UTC);
    store.setLastUpdateCheck(when);
    EXPECT_EQ(prefs.string("voice_model_installed_version"), QString("4.0"));
    EXPECT_TRUE(prefs.boolValue("voice_model_download_in_progress"));
    EXPECT_EQ(store.lastUpdateCheck(), when);

    store.setInstalledVersion(std::nullopt);
    EXPECT_FALSE(prefs.storedObject("voice_model_installed_version").has_value());
    EXPECT_EQ(store.installedVersion(), std::nullopt);
}

TEST_F(ModelInstallStoreTest, ADateWrittenAsTextReadsAsNone) {
    prefs.setValue("voice_model_last_update_check", QStringLiteral("yesterday"));
    EXPECT_EQ(store.lastUpdateCheck(), std::nullopt);
}
