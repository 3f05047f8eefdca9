#include "TessalineUpdate/UpdateInstallController.h"

#include <gtest/gtest.h>
#include "TessalineUpdate/MemoryUpdateStore.h"

#include <QFile>
#include <QTemporaryDir>

using namespace tessaline;
using State = UpdateInstallController::State;
using Decision = StagedUpdateDecision::Decision;

namespace {

struct FakeDownload {
    QUrl url;
    QString fileName;
    std::optional<qint64> expectedBytes;
    UpdateDownloading::Progress progress;
    UpdateDownloading::Completion completion;
    bool cancelled = false;
};

struct FakeDownloader final : UpdateDownloading {
    explicit FakeDownloader(QList<std::shared_ptr<FakeDownload>>& log) : log(log) {}
    void download(const QUrl& url, const QString& fileName, std::optional<qint64> expectedBytes, Progress p,
                  Completion c) override {
        current =
            std::make_shared<FakeDownload>(FakeDownload{url, fileName, expectedBytes, std::move(p), std::move(c)});
        log << current;
    }
    void cancel() override {
        if (current) current->cancelled = true;
    }
    QList<std::shared_ptr<FakeDownload>>& log;
    std::shared_ptr<FakeDownload> current;
};

struct FakeInstaller final : UpdateInstalling {
    bool applies = true;
    QSet<QString> stagedOnDisk;
    QList<StageRequest> stageRequests;
    Done pendingStage;
    std::optional<InstallError> stageError;
    bool holdStage = false;
    QStringList applied;
    std::optional<InstallError> applyError;
    int stagingCleanups = 0;
    int downloadCleanups = 0;

    bool isInstalledWhereUpdatesApply() const override { return applies; }
    bool swapNeedsPassword() const override { return true; }
    bool hasStagedUpdate(const QString& v) const override { return stagedOnDisk.contains(v); }
    void stage(const StageRequest& r, Done done) override {
        stageRequests << r;
        if (holdStage) {
            pendingStage = std::move(done);
            return;
        }
        if (!stageError) stagedOnDisk << r.version;
        done(stageError);
    }
    void applyStagedUpdate(const QString& v, Done done) override {
        applied << v;
        done(applyError);
    }
    void cleanupStaging() override {
        ++stagingCleanups;
        stagedOnDisk.clear();
    }
    void cleanupDownloads() override { ++downloadCleanups; }
};

class UpdateInstallControllerTest : public ::testing::Test {
protected:
    UpdateInstallControllerTest() {
        config = UpdateConfiguration::withKey("Corvella", QUrl("https://r.example/"), QString(44, 'A'));
        config.maxRetries = 3;
    }
    UpdateInstallController& controller() {
        if (!controller_)
            controller_ = std::make_unique<UpdateInstallController>(
                config, store, "1.0", installer, [this] { return std::make_unique<FakeDownloader>(downloads); },
                [this](const QUrl& u) { opened << u; }, clock);
        return *controller_;
    }
    UpdateRelease release(const QString& version = "2.0", std::optional<qint64> size = 3) {
        return {version,        config.downloadURL(version), QUrl("https://example.org/get"), size, {"00", "sig"},
                "## Fixes\n- x"};
    }
    // Finishes the last download with a file of `bytes` bytes.
    void arrive(int bytes = 3) {
        const QString path = dir.filePath(QString("f%1").arg(downloads.size()));
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(QByteArray(bytes, 'x'));
        f.close();
        downloads.last()->completion(path);
    }
    void fail(DownloadErrorCode code) { downloads.last()->completion(std::unexpected(DownloadError(code))); }

    QTemporaryDir dir;
    UpdateConfiguration config;
    MemoryUpdateStore store;
    FakeInstaller installer;
    ManualClock clock;
    QList<std::shared_ptr<FakeDownload>> downloads;
    QList<QUrl> opened;
    std::unique_ptr<UpdateInstallController> controller_;
};

}  // namespace

TEST(StagedUpdateDecisionTest, LaunchRules) {
    struct Case {
        const char *staged, *bundle, *applied;
        bool exists;
        Decision decision;
    };
    const Case cases[] = {
        {"", "1.0", "", true, Decision::none},         {"2.0", "1.0", "", false, Decision::discard},
        {"1.0", "1.0", "", true, Decision::discard},   {"0.9", "1.0", "", true, Decision::discard},
        {"1.0.0", "1.0", "", true, Decision::discard}, {"2.0", "1.0", "2.0", true, Decision::discard},
        {"2.0", "1.0", "1.5", true, Decision::apply},  {"1.10", "1.9", "", true, Decision::apply},
    };
    for (const Case& c : cases)
        EXPECT_EQ(StagedUpdateDecision::evaluate(c.staged, c.bundle, c.applied, c.exists), c.decision)
            << c.staged << " on " << c.bundle;
    EXPECT_TRUE(StagedUpdateDecision::isRecoverableApplyFailure(InstallError(InstallErrorCode::appNotFound)));
    EXPECT_FALSE(StagedUpdateDecision::isRecoverableApplyFailure(InstallError(InstallErrorCode::helperNotFound)));
}

TEST_F(UpdateInstallControllerTest, LaunchDiscardsStaleStagingAndOffersAGoodOneAgain) {
    EXPECT_FALSE(controller().applyStagedUpdateIfNeeded());
    EXPECT_EQ(installer.stagingCleanups, 1);

    store.staged = "1.0";  // the version already running
    installer.stagedOnDisk << "1.0";
    controller_.reset();
    EXPECT_FALSE(controller().applyStagedUpdateIfNeeded());
    EXPECT_EQ(store.staged, "");
    EXPECT_FALSE(controller().stagedVersion());

    store.staged = "2.0";
    installer.stagedOnDisk << "2.0";
    controller_.reset();
    EXPECT_FALSE(controller().applyStagedUpdateIfNeeded());
    EXPECT_EQ(controller().state(), State::ready("2.0"));
    EXPECT_TRUE(installer.applied.isEmpty()) << "the package manager is never started unasked at launch";
    controller().cleanUpAfterPreviousUpdates();
    EXPECT_EQ(installer.downloadCleanups, 1);
}

TEST_F(UpdateInstallControllerTest, RetriesThenReportsOnlyWhatTheUserStarted) {
    controller().downloadAndInstall(release());
    for (int i = 0; i < 3; ++i) {
        fail(DownloadErrorCode::networkError);
        EXPECT_EQ(controller().state(), State::downloading(0));
    }
    fail(DownloadErrorCode::httpError);
    EXPECT_EQ(downloads.size(), 4);
    EXPECT_EQ(controller().state().kind, State::Kind::failed);
    EXPECT_EQ(controller().state().message, "Download failed (HTTP 0)");

    // The same failures of a quiet download end in idle, with no message.
    downloads.clear();
    controller().cancelDownload();
    controller().stageQuietly(release("2.1"));
    for (int i = 0; i < 4; ++i) fail(DownloadErrorCode::networkError);
    EXPECT_EQ(controller().state(), State::idle());

    config.maxRetries = 0;
    controller_.reset();
    downloads.clear();
    controller().downloadAndInstall(release());
    fail(DownloadErrorCode::networkError);
    EXPECT_EQ(downloads.size(), 1);
    EXPECT_EQ(controller().state(), State::failed("Couldn't connect. Check your internet."));
}

TEST_F(UpdateInstallControllerTest, CancelledIsNeverRetriedAndLateProgressStaysIdle) {
    controller().downloadAndInstall(release());
    fail(DownloadErrorCode::cancelled);
    EXPECT_EQ(downloads.size(), 1);
    EXPECT_EQ(controller().state(), State::idle());

    controller().downloadAndInstall(release());
    auto running = downloads.last();
    running->progress(0.5);
    EXPECT_EQ(controller().state(), State::downloading(0.5));
    controller().cancelDownload();
    EXPECT_TRUE(running->cancelled);
    running->progress(0.7);
    running->completion(std::unexpected(DownloadError(DownloadErrorCode::cancelled)));
    EXPECT_EQ(controller().state(), State::idle());
    EXPECT_EQ(downloads.size(), 2);
}

TEST_F(UpdateInstallControllerTest, SizeMismatchIsNotStaged) {
    controller().downloadAndInstall(release("2.0", 10));
    arrive(3);
    EXPECT_EQ(controller().state(), State::failed("The download did not arrive complete."));
    EXPECT_TRUE(installer.stageRequests.isEmpty());

    controller().stageQuietly(release("2.0", 10));  // failed is not idle: refused
    EXPECT_EQ(downloads.size(), 1);
    controller().cancelDownload();
    controller().stageQuietly(release("2.0", 10));
    arrive(3);
    EXPECT_EQ(controller().state(), State::idle());
    EXPECT_TRUE(installer.stageRequests.isEmpty());
}

TEST_F(UpdateInstallControllerTest, ARefusedPackageLeavesTheCache) {
    struct Case {
        const char* what;
        qint64 size;
        std::optional<InstallError> refusal;
        QString message;
    };
    const Case cases[] = {
        {"the wrong size", 10, std::nullopt, "The download did not arrive complete."},
        {"a failed verification", 3, InstallError(InstallErrorCode::verificationFailed, "bad signature"),
         "Update verification failed: bad signature"},
        {"not the expected package", 3, InstallError(InstallErrorCode::appNotFound), "Update package is invalid"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        installer.stageError = c.refusal;
        controller().downloadAndInstall(release("2.0", c.size));
        arrive(3);
        EXPECT_EQ(controller().state(), State::failed(c.message));
        EXPECT_FALSE(QFile::exists(dir.filePath(QString("f%1").arg(downloads.size()))));
        controller().cancelDownload();
    }
    // A package that is staged is moved, not removed, by the installer.
    installer.stageError.reset();
    controller().downloadAndInstall(release("2.0"));
    arrive(3);
    EXPECT_TRUE(QFile::exists(dir.filePath(QString("f%1").arg(downloads.size()))));
}

TEST_F(UpdateInstallControllerTest, StagingRelaunchesOnlyWhenTheUserStartedIt) {
    controller().stageQuietly(release());
    EXPECT_EQ(downloads.last()->fileName, "Corvella-2.0.deb");
    EXPECT_EQ(downloads.last()->expectedBytes, 3) << "the announced size bounds the download";
    arrive();
    EXPECT_EQ(controller().state(), State::ready("2.0"));
    EXPECT_EQ(store.staged, "2.0");
    EXPECT_TRUE(installer.applied.isEmpty());

    controller().skipVersion();
    controller().downloadAndInstall(release("2.1"));
    arrive();
    EXPECT_EQ(installer.applied, QStringList{"2.1"});
    EXPECT_EQ(store.applied, "2.1");
    EXPECT_EQ(controller().state(), State::installing());
}

TEST_F(UpdateInstallControllerTest, FailedInstallRecoversOnlyAMissingStagedFile) {
    installer.applyError = InstallError(InstallErrorCode::appNotFound);
    controller().downloadAndInstall(release());
    arrive();
    EXPECT_EQ(controller().state(), State::idle());
    EXPECT_EQ(store.applied, "") << "the same version may be staged and installed again";
    EXPECT_EQ(store.staged, "");

    installer.applyError = InstallError(InstallErrorCode::installFailed, "denied");
    controller().downloadAndInstall(release());
    arrive();
    EXPECT_EQ(controller().state(), State::failed("Couldn't install update: denied"));
    EXPECT_EQ(store.applied, "2.0");
    EXPECT_FALSE(controller().stagedVersion());

    controller().retry();
    EXPECT_EQ(controller().state(), State::downloading(0));
}

TEST_F(UpdateInstallControllerTest, RemindLaterDuringAUserDownloadMakesItQuiet) {
    installer.holdStage = true;
    controller().downloadAndInstall(release());
    controller().remindLater();
    arrive();
    EXPECT_EQ(controller().state(), State::staging());
    controller().remindLater();
    installer.stagedOnDisk << "2.0";
    installer.pendingStage(std::nullopt);
    EXPECT_EQ(controller().state(), State::ready("2.0"));
    EXPECT_TRUE(installer.applied.isEmpty()) << "postponed means no restart right after staging";

    controller().remindLater();
    EXPECT_EQ(controller().state(), State::ready("2.0"));
    EXPECT_TRUE(controller().isWithinReminderCooldown());
    clock.advance(std::chrono::hours(24));
    EXPECT_FALSE(controller().isWithinReminderCooldown());
    // A reminder dated in the future does not hold updates back.
    store.reminder = clock.now().addYears(3);
    EXPECT_FALSE(controller().isWithinReminderCooldown());
}

TEST_F(UpdateInstallControllerTest, QuietStagingRefusals) {
    store.skipped = "3.0";
    controller().stageQuietly(release("3.0"));
    EXPECT_TRUE(downloads.isEmpty()) << "skipped";

    controller().stageQuietly(release("2.0"));
    controller().stageQuietly(release("2.1"));
    EXPECT_EQ(downloads.size(), 1) << "already downloading";
    arrive();
    controller().stageQuietly(release("2.0"));
    controller().stageQuietly(release("2.2"));
    EXPECT_EQ(downloads.size(), 1) << "already staged, and ready is not idle";

    installer.applies = false;
    controller().skipVersion();
    controller().stageQuietly(release("2.3"));
    EXPECT_EQ(downloads.size(), 1) << "a source build never downloads";
    EXPECT_EQ(store.skipped, "2.0") << "the staged version is the one skipped";
}

TEST_F(UpdateInstallControllerTest, WithoutSelfInstallTheBrowserOpensWebAddressesOnly) {
    installer.applies = false;
    controller().downloadAndInstall(release());
    EXPECT_EQ(opened, QList<QUrl>{QUrl("https://example.org/get")});
    EXPECT_EQ(controller().state(), State::idle());
    auto local = release();
    local.browserURL = QUrl("file:///etc/passwd");
    controller().downloadAndInstall(local);
    EXPECT_EQ(opened.size(), 1);

    // A digest from the feed alone never lets the program install itself.
    config.integrity = UpdateIntegrity::sha256();
    installer.applies = true;
    controller_.reset();
    EXPECT_FALSE(controller().canInstallItself());
}
