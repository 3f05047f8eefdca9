#include "TessalineTranscription/ASR/TranscriptionEnvironment.h"
#include "TessalineTranscription/ModelDownloads/ModelInstaller.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

using namespace tessaline;

namespace {

const QDateTime kNow(QDate(2026, 3, 1), QTime(12, 0), Qt::UTC);

class InstallerTest : public ::testing::Test {
protected:
    InstallerTest()
        : store(std::make_shared<InMemoryModelInstallStore>()),
          installer(dir.path(), store, QStringLiteral("v4"), QStringLiteral("2.4 (118)")) {}

    static void write(const QString& path, const QByteArray& data) {
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(data);
    }
    // A release folder whose manifest lists one plain file and one archive folder.
    void release(const QString& folder, const QString& version = QStringLiteral("4.0"), bool complete = true) {
        write(folder + "/manifest.json",
              QStringLiteral(R"({"version":"%1","totalSize":2,"files":[{"name":"vocab.json","size":1,"sha256":"aa"},)"
                             R"({"name":"Encoder.mlmodelc.tar.gz","size":1,"sha256":"bb"}]})")
                  .arg(version)
                  .toUtf8());
        write(folder + "/vocab.json", "v");
        if (complete) QDir().mkpath(folder + "/Encoder.mlmodelc");
    }
    void ultra(bool complete = true) { release(installer.installDirectory(), "4.0", complete); }
    void v3() { release(installer.v3Directory(), "3.0"); }
    void failure(const QString& appVersion, qint64 ageSeconds) {
        write(QDir(dir.path()).filePath(ModelInstaller::failureRecordName),
              QJsonDocument(toJson(ModelInstaller::UltraFailure{"4.0", appVersion, kNow.addSecs(-ageSeconds), "r"}))
                  .toJson());
    }
    bool exists(const QString& name) const { return QFile::exists(QDir(dir.path()).filePath(name)); }

    QTemporaryDir dir;
    std::shared_ptr<InMemoryModelInstallStore> store;
    ModelInstaller installer;
};

}  // namespace

TEST_F(InstallerTest, NothingToResumeIsNotInstalled) {
    EXPECT_EQ(installer.reconcile(kNow), InstallReconciliation::notInstalled);
    store->setDownloadInProgress(true);
    EXPECT_EQ(installer.reconcile(kNow), InstallReconciliation::notInstalled);
    QDir().mkpath(installer.installDirectory());
    EXPECT_EQ(installer.reconcile(kNow), InstallReconciliation::notInstalled);
    write(installer.installDirectory() + "/download.version", "4.0");
    EXPECT_EQ(installer.reconcile(kNow), InstallReconciliation::resumeInterruptedDownload);
    store->setDownloadInProgress(false);
    EXPECT_EQ(installer.reconcile(kNow), InstallReconciliation::notInstalled);
}

TEST_F(InstallerTest, FailureRecordsInForceByAgeAndAppVersion) {
    struct Case {
        const char* appVersion;
        qint64 age;
        InstallReconciliation verdict;
        bool recordKept;
    };
    const Case cases[] = {
        {"2.4 (118)", 604799, InstallReconciliation::installed, true},
        {"2.4 (118)", 604800, InstallReconciliation::ultraUnproven, false},
        {"2.5 (120)", 10, InstallReconciliation::ultraUnproven, false},
    };
    ultra();
    v3();
    for (const auto& c : cases) {
        failure(c.appVersion, c.age);
        EXPECT_EQ(installer.reconcile(kNow), c.verdict) << c.appVersion << " " << c.age;
        EXPECT_EQ(exists(ModelInstaller::failureRecordName), c.recordKept) << c.appVersion << " " << c.age;
    }
    // A record that does not decode is neither in force nor removed.
    write(QDir(dir.path()).filePath(ModelInstaller::failureRecordName), R"({"ultraVersion":"4.0"})");
    EXPECT_EQ(installer.reconcile(kNow), InstallReconciliation::ultraUnproven);
    EXPECT_TRUE(exists(ModelInstaller::failureRecordName));
}

TEST_F(InstallerTest, LeftoverMarkerRecordsACrashOnlyWithV3Present) {
    ultra();
    v3();
    installer.beginUltraAttempt();
    EXPECT_EQ(installer.reconcile(kNow), InstallReconciliation::installed);
    EXPECT_FALSE(exists(ModelInstaller::attemptMarkerName));
    const auto recorded = installer.ultraFailure();
    ASSERT_TRUE(recorded.has_value());
    EXPECT_EQ(recorded->reason, "The app ended while Ultra was loading");
    EXPECT_EQ(recorded->date, kNow);
    EXPECT_EQ(recorded->ultraVersion, "4.0");
    EXPECT_EQ(recorded->appVersion, "2.4 (118)");

    QDir(installer.v3Directory()).removeRecursively();
    installer.clearUltraFailure();
    installer.beginUltraAttempt();
    EXPECT_EQ(installer.reconcile(kNow), InstallReconciliation::installed);
    EXPECT_FALSE(exists(ModelInstaller::attemptMarkerName));
    EXPECT_FALSE(exists(ModelInstaller::failureRecordName));
}

TEST_F(InstallerTest, VerdictsAndRecordsForEachCombination) {
    // Ultra incomplete, v3 complete, no record: the record becomes "v3" and the Ultra release is wanted.
    v3();
    ultra(false);
    EXPECT_EQ(installer.reconcile(kNow), InstallReconciliation::migrationNeeded);
    EXPECT_EQ(store->installedVersion(), QString("v3"));

    // Ultra complete without v3: the flag is cleared and the record names the Ultra version.
    QDir(installer.v3Directory()).removeRecursively();
    ultra();
    store->setDownloadInProgress(true);
    EXPECT_EQ(installer.reconcile(kNow), InstallReconciliation::installed);
    EXPECT_FALSE(store->downloadInProgress());
    EXPECT_EQ(store->installedVersion(), QString("4.0"));

    // A manifest that does not decode: incomplete, so nothing is installed.
    write(installer.installDirectory() + "/manifest.json", "{");
    EXPECT_EQ(installer.reconcile(kNow), InstallReconciliation::notInstalled);
}

TEST_F(InstallerTest, CleanupAndPreparingTheFolderForAVersion) {
    ultra();
    write(installer.installDirectory() + "/vocab.json.downloading", "x");
    QDir().mkpath(installer.installDirectory() + "/Encoder.mlmodelc.extracting");
    installer.cleanupPartialDownloads();
    EXPECT_FALSE(QFile::exists(installer.installDirectory() + "/vocab.json.downloading"));
    EXPECT_FALSE(QFile::exists(installer.installDirectory() + "/Encoder.mlmodelc.extracting"));
    EXPECT_TRUE(QFile::exists(installer.installDirectory() + "/vocab.json"));

    write(installer.installDirectory() + "/download.version", "4.0\n");
    installer.recordComponent("vocab.json", "aa");
    EXPECT_TRUE(installer.prepareInstallDirectory("4.0"));
    EXPECT_TRUE(installer.componentIsCurrent("vocab.json", "aa"));
    EXPECT_FALSE(installer.componentIsCurrent("vocab.json", "AA"));
    EXPECT_FALSE(installer.prepareInstallDirectory("4.1"));
    EXPECT_FALSE(QFile::exists(installer.installDirectory() + "/vocab.json"));
    EXPECT_FALSE(installer.componentIsCurrent("vocab.json", "aa"));
    QFile version(installer.installDirectory() + "/download.version");
    version.open(QIODevice::ReadOnly);
    EXPECT_EQ(version.readAll(), "4.1");
}

TEST_F(InstallerTest, FailureReasonsAreCutAtFiveHundredCharactersAndMigrationNeedsAFullUltra) {
    installer.recordUltraFailure(QString(499, 'a') + QStringLiteral("e\u0301") + QString(10, 'b'), kNow);
    EXPECT_EQ(installer.ultraFailure()->reason, QString(499, 'a') + QStringLiteral("e\u0301"));
    EXPECT_EQ(installer.ultraFailure()->ultraVersion, "v4");  // no Ultra manifest: the pinned version

    v3();
    ultra(false);
    EXPECT_FALSE(installer.finishMigration());
    EXPECT_TRUE(QFile::exists(installer.v3Directory()));
    ultra();
    EXPECT_TRUE(installer.finishMigration());
    EXPECT_FALSE(QFile::exists(installer.v3Directory()));
}
