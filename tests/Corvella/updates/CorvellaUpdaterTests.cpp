#include "Corvella/updates/CorvellaUpdater.h"
#include "TessalineUtils/Preferences.h"
#include "TessalineUtils/SettingsKey.h"

#include <gtest/gtest.h>
#include <QTemporaryDir>

using namespace corvella;
using tessaline::SettingsKey;
namespace SettingsKeys = tessaline::SettingsKeys;

namespace {

struct QuietInstaller final : tessaline::UpdateInstalling {
    bool isInstalledWhereUpdatesApply() const override { return true; }
    bool swapNeedsPassword() const override { return true; }
    bool hasStagedUpdate(const QString&) const override { return false; }
    void stage(const StageRequest&, Done) override {}
    void applyStagedUpdate(const QString&, Done) override {}
    void cleanupStaging() override {}
    void cleanupDownloads() override {}
};

struct IdleDownloader final : tessaline::UpdateDownloading {
    explicit IdleDownloader(QStringList& urls) : urls(urls) {}
    void download(const QUrl& url, const QString&, std::optional<qint64>, Progress, Completion) override {
        urls << url.toString();
    }
    void cancel() override {}
    QStringList& urls;
};

const QByteArray kFeed =
    R"({"version":"2.0","downloadURL":"https://example.org/get","size":5,"sha256":"%S","releasedAt":"x"})";

class CorvellaUpdaterTest : public ::testing::Test {
protected:
    CorvellaUpdater& updater() {
        if (!updater_) {
            CorvellaUpdater::Settings settings;
            settings.feedURL = QUrl("https://updates.example.org/api/releases");
            settings.releaseBaseURL = QUrl("https://downloads.example.org/");
            settings.publicKeyBase64 = QString(44, 'A');
            settings.installKind = tessaline::UpdateInstallKind::package;
            CorvellaUpdater::Environment env;
            env.prefs = &prefs;
            env.clock = &clock;
            env.installer = &installer;
            env.makeDownloader = [this] { return std::make_unique<IdleDownloader>(downloads); };
            env.transport = [this](const QNetworkRequest& request, auto done) {
                requests << request.url().toString();
                done(UpdateChecker::Response{std::nullopt, true, status, QByteArray(kFeed).replace("%S", sha)});
            };
            env.installedVersion = [this] { return installed; };
            env.relaunch = [this] {
                ++relaunches;
                return true;
            };
            env.quit = [this] { ++quits; };
            updater_ = std::make_unique<CorvellaUpdater>(settings, "1.0", env);
        }
        return *updater_;
    }
    std::optional<QDateTime> lastCheck() const {
        return SettingsKeys::readDate(SettingsKey::appLastUpdateCheck, prefs);
    }

    QTemporaryDir dir;
    tessaline::Preferences prefs{dir.filePath("p.conf")};
    tessaline::ManualClock clock;
    QuietInstaller installer;
    QStringList downloads, requests;
    QList<UpdateCheck> answers;
    int status = 200;
    QByteArray sha = "ab";
    std::optional<QString> installed;
    int relaunches = 0, quits = 0;
    std::unique_ptr<CorvellaUpdater> updater_;
};

}  // namespace

TEST_F(CorvellaUpdaterTest, ChecksAtLaunchThenOnlyWhenTheLastAnswerIsAWeekOld) {
    updater().scheduleUpdateChecks([this](const UpdateCheck& c) { answers << c; });
    EXPECT_EQ(requests.size(), 1);
    EXPECT_EQ(lastCheck(), clock.now());
    ASSERT_EQ(answers.size(), 1);
    EXPECT_EQ(answers[0].kind, UpdateCheck::Kind::available);
    // The release is staged quietly from the release host, by version, under our own name.
    EXPECT_EQ(downloads, QStringList{"https://downloads.example.org/2.0/Corvella.deb"});

    clock.advance(std::chrono::hours(6));
    EXPECT_EQ(requests.size(), 1) << "a definite answer six hours ago";
    clock.advance(std::chrono::hours(24 * 7));
    EXPECT_EQ(requests.size(), 2);
}

TEST_F(CorvellaUpdaterTest, UnknownAnswersAndClockErrorsDoNotHoldChecksBack) {
    status = 500;
    updater().scheduleUpdateChecks([this](const UpdateCheck& c) { answers << c; });
    EXPECT_FALSE(lastCheck());
    clock.advance(std::chrono::hours(6));
    EXPECT_EQ(requests.size(), 2) << "an unknown answer is asked again six hours later";

    // A last check dated years ahead is a wrong clock, not a recent answer.
    status = 200;
    prefs.setValue(SettingsKeys::rawValue(SettingsKey::appLastUpdateCheck), clock.now().addYears(5));
    clock.advance(std::chrono::hours(6));
    EXPECT_EQ(requests.size(), 3);
    EXPECT_EQ(lastCheck(), clock.now());
}

TEST_F(CorvellaUpdaterTest, ABlankDigestIsRememberedButNeverStaged) {
    sha = "   ";
    updater().scheduleUpdateChecks([this](const UpdateCheck& c) { answers << c; });
    ASSERT_EQ(answers.size(), 1);
    EXPECT_EQ(answers[0].kind, UpdateCheck::Kind::available);
    EXPECT_TRUE(downloads.isEmpty());
    EXPECT_FALSE(updater().updateRelease(*answers[0].release));

    sha = " AB\n";
    ReleaseInfo r = *answers[0].release;
    r.sha256 = sha;
    r.signature = "c2ln";
    const auto mapped = updater().updateRelease(r);
    ASSERT_TRUE(mapped);
    EXPECT_EQ(mapped->proof.sha256Hex, "AB");
    EXPECT_EQ(mapped->proof.signatureBase64, QString("c2ln"));
    EXPECT_EQ(mapped->browserURL, QUrl("https://example.org/get"));
    EXPECT_EQ(mapped->expectedSize, 5);
}

TEST_F(CorvellaUpdaterTest, RelaunchesOnceIntoAnInstalledUpgradeAtAQuietMoment) {
    bool quiet = false;
    installed = "1.0";
    updater().watchUpdateSwap([&] { return quiet; });
    EXPECT_EQ(relaunches, 0) << "never at once";
    clock.advance(std::chrono::seconds(60));
    EXPECT_EQ(relaunches, 0) << "nothing newer installed";
    installed = "1.1";
    clock.advance(std::chrono::seconds(60));
    EXPECT_EQ(relaunches, 0) << "something in flight";
    quiet = true;
    updater().controller().remindLater();
    clock.advance(std::chrono::seconds(60));
    EXPECT_EQ(relaunches, 0) << "reminded less than a day ago";
    clock.advance(std::chrono::hours(24));
    EXPECT_EQ(relaunches, 1);
    EXPECT_EQ(quits, 1);
    clock.advance(std::chrono::minutes(10));
    EXPECT_EQ(relaunches, 1);
}
