#include "ServiceFixture.h"

#include <gtest/gtest.h>

using namespace corvella;
using namespace enginetest;
using namespace std::chrono_literals;
using testsupport::await;
using R = ServiceModelDownloads::InstallReconciliation;
using DK = ServiceModelDownloads::DownloadState::Kind;
using Kind = ModelState::Kind;

namespace {
const LocaleLanguage en(QStringLiteral("en"));
}

TEST(TranscriptionServiceTests, AnOfferedUpdateDoesNotBlockLoadingTheInstalledModel) {
    ServiceFixture f;
    f.makeRelease(tessaline::AsrModelVersion::ultra, true);
    f.downloads->reconciliation = R::installed;
    f.downloads->updateAnswer = QStringLiteral("v5");
    f.service->refreshInstallState();
    // The update answer arrives before anything loaded the model.
    ASSERT_TRUE(f.waitForState(Kind::updateAvailable));
    EXPECT_EQ(f.service->modelState(), ModelState::updateAvailable(QStringLiteral("v4"), QStringLiteral("v5")));
    EXPECT_EQ(f.downloads->askedVersions, QStringList{"v4"});  // no stored version: "v4"

    // A dictation's decode loads the installed model from disk and succeeds.
    const auto transcript = await(f.engine->transcribe(std::vector<float>(48000), en));
    EXPECT_EQ(transcript.text(), QStringLiteral("hello there. bye"));
    EXPECT_EQ(f.backend->loads, 1);
    EXPECT_TRUE(f.service->modelState().is(Kind::ready));

    // And an idle unload followed by another offer still loads on demand.
    await(f.service->engine().unload());
    EXPECT_TRUE(f.service->modelState().is(Kind::downloaded));
    f.service->setModelState(ModelState::updateAvailable(QStringLiteral("v4"), QStringLiteral("v5")));
    f.service->loadIfNeeded();
    ASSERT_TRUE(f.waitForState(Kind::ready));
    EXPECT_EQ(f.backend->loads, 2);
}

TEST(TranscriptionServiceTests, RefreshActsOnlyWithoutAUsableModel) {
    ServiceFixture f;
    const QString legacy = f.supportFolder() + u'/' + TranscriptionService::legacyModelFolderName;
    QDir().mkpath(legacy);
    f.service->setModelState(ModelState::ready());
    f.service->refreshInstallState();
    EXPECT_EQ(f.downloads->reconciles, 0);
    EXPECT_TRUE(QFileInfo(legacy).isDir());  // not even the folder move

    f.service->setModelState(ModelState::notDownloaded());
    f.service->refreshInstallState();
    EXPECT_FALSE(QFileInfo(legacy).exists());
    EXPECT_TRUE(QFileInfo(f.supportFolder() + QStringLiteral("/CorvellaTranscribe")).isDir());

    // With both folders present nothing moves.
    QDir().mkpath(legacy);
    f.service->refreshInstallState();
    EXPECT_TRUE(QFileInfo(legacy).isDir());

    f.downloads->reconciliation = R::resumeInterruptedDownload;
    f.service->refreshInstallState();
    EXPECT_EQ(f.service->modelState(), ModelState::downloading(0));
    EXPECT_EQ(f.downloads->policies, std::vector{ServiceModelDownloads::Policy::userRequested});
}

TEST(TranscriptionServiceTests, MigrationRunsInTheBackgroundWhileTheOldModelServes) {
    ServiceFixture f;
    bool proved = false;
    f.service->ultraProofOverride = [&]() -> QCoro::Task<> {
        proved = true;
        co_return;
    };
    f.service->setModelState(ModelState::error(QStringLiteral("earlier failure")));
    f.downloads->reconciliation = R::migrationNeeded;
    f.service->refreshInstallState();
    EXPECT_TRUE(f.service->modelState().is(Kind::downloaded));
    EXPECT_EQ(f.downloads->policies, std::vector{ServiceModelDownloads::Policy::background});
    EXPECT_TRUE(f.service->isMigratingToUltra());
    f.downloads->report(DK::downloading, 0.5);
    EXPECT_TRUE(f.service->modelState().is(Kind::downloaded));
    f.downloads->report(DK::completed);
    ASSERT_TRUE(testsupport::spinUntil([&] { return !f.service->isMigratingToUltra(); }));
    EXPECT_TRUE(proved);
    EXPECT_EQ(f.downloads->proofs, 1);

    // An unproven newer release gets one proof at a time.
    f.service->setModelState(ModelState::notDownloaded());
    f.downloads->reconciliation = R::ultraUnproven;
    f.service->refreshInstallState();
    ASSERT_TRUE(testsupport::spinUntil([&] { return f.downloads->proofs == 2 && !f.service->isMigratingToUltra(); }));
}

TEST(TranscriptionServiceTests, UserDownloadStatesAndCancellation) {
    ServiceFixture f;
    f.service->startDownload();
    f.service->startDownload();  // already downloading
    EXPECT_EQ(f.downloads->policies.size(), 1u);
    f.downloads->report(DK::downloading, 0.25);
    EXPECT_EQ(f.service->modelState(), ModelState::downloading(0.25));
    f.downloads->report(DK::cancelled);
    EXPECT_TRUE(f.service->modelState().is(Kind::cancelled));
    f.clock.advance(499ms);
    EXPECT_TRUE(f.service->modelState().is(Kind::cancelled));
    f.clock.advance(1ms);
    EXPECT_TRUE(f.waitForState(Kind::notDownloaded));

    f.service->startDownload();
    f.downloads->report(DK::failed, 0, QStringLiteral("Disk full"));
    EXPECT_EQ(f.service->modelState(), ModelState::error(QStringLiteral("Disk full")));

    f.service->startDownload();
    f.downloads->report(DK::completed);
    ASSERT_TRUE(f.waitForState(Kind::ready));
}

TEST(TranscriptionServiceTests, AnUpdateAnswerAfterLoadingStartedIsDropped) {
    ServiceFixture f;
    f.makeRelease(tessaline::AsrModelVersion::ultra, true);
    f.prefs.setValue(QStringLiteral("voice_model_installed_version"), QStringLiteral("v4.1"));
    f.downloads->reconciliation = R::installed;
    f.downloads->updateAnswer = QStringLiteral("v5");
    f.downloads->holdUpdateAnswer = [&]() -> QCoro::Task<> {
        auto sleeping = f.clock.sleep(1s);
        co_await std::move(sleeping);
    };
    f.service->refreshInstallState();
    f.service->setModelState(ModelState::loading());
    f.clock.advance(1s);
    testsupport::spinUntil([] { return false; }, 20ms);
    EXPECT_TRUE(f.service->modelState().is(Kind::loading));
    EXPECT_EQ(f.downloads->askedVersions, QStringList{"v4.1"});
}

TEST(TranscriptionServiceTests, AFailedLoadLeavesDownloadedOnlyForCompleteFiles) {
    for (const bool complete : {true, false}) {
        SCOPED_TRACE(complete);
        ServiceFixture f;
        f.makeRelease(tessaline::AsrModelVersion::ultra, complete);
        f.backend->failLoads = true;
        f.service->setModelState(ModelState::downloaded());
        await(f.service->engine().load());
        EXPECT_EQ(f.service->modelState().kind, complete ? Kind::downloaded : Kind::notDownloaded);
    }
}

TEST(TranscriptionServiceTests, DecodeBiasFromPickedAndSystemLanguages) {
    using tessaline::Language;
    using tessaline::Script;
    struct Case {
        std::optional<QStringList> picked;
        QStringList system;
        std::set<Language> languages;
        std::set<Script> scripts;
        float margin;
    };
    const std::vector<Case> cases{
        {QStringList{"en", "de"}, {"en-GB", "de-DE"}, {Language::english, Language::german}, {Script::latin}, 8.0f},
        {QStringList{"en", "de"}, {"en", "ja"}, {Language::english, Language::german}, {Script::latin}, 1.0f},
        {std::nullopt, {"ru"}, {}, {Script::cyrillic}, 1.0f},
        {QStringList{"ru"}, {"en"}, {Language::russian}, {Script::latin, Script::cyrillic}, 1.0f},
        {QStringList{"en", "xx"}, {"en_US"}, {}, {Script::latin}, 1.0f},
        {std::nullopt, {"-"}, {}, {}, 1.0f},
    };
    for (const auto& c : cases) {
        const auto bias = TranscriptionService::decodeBias(c.picked, c.system);
        EXPECT_EQ(bias.languages, c.languages);
        EXPECT_EQ(bias.scripts, c.scripts);
        EXPECT_EQ(bias.biasMargin, c.margin);
    }
    // Read from the stored normalisation languages.
    ServiceFixture f;
    f.prefs.setValue(QStringLiteral("voice_normalization_languages"), QByteArray(R"(["en","de"])"));
    EXPECT_EQ(f.service->decodeBias().languages, (std::set<Language>{Language::english, Language::german}));
    EXPECT_EQ(f.service->decodeBias().biasMargin, 8.0f);
}

// A download that failed, then the model put in place by hand: the service takes it up without a download.
TEST(TranscriptionServiceTests, AModelInstalledByHandAfterAFailureIsTakenUp) {
    ServiceFixture f;
    f.service->setModelState(ModelState::error(QStringLiteral("no model server is configured")));
    EXPECT_FALSE(f.service->adoptInstalledModel()) << "nothing on disk yet";
    EXPECT_TRUE(f.service->modelState().is(Kind::error));
    f.makeRelease(tessaline::AsrModelVersion::v3, false);
    EXPECT_FALSE(f.service->adoptInstalledModel()) << "an incomplete folder is not a model";

    f.makeRelease(tessaline::AsrModelVersion::v3, true);
    f.downloads->downloading = true;
    EXPECT_FALSE(f.service->adoptInstalledModel()) << "a running download is left to finish";
    f.downloads->downloading = false;
    EXPECT_TRUE(f.service->adoptInstalledModel());
    ASSERT_TRUE(f.waitForState(Kind::ready));
    EXPECT_EQ(f.backend->loads, 1);
    EXPECT_TRUE(f.downloads->policies.empty());
    EXPECT_FALSE(f.service->adoptInstalledModel()) << "a usable model is left alone";
}
